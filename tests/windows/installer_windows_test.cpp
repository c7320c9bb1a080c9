#include "platform/installer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/environment.hpp"
#include "platform/windows/installer_run.hpp"
#include "platform/windows/wide_text.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child program copied under an installer's name, recording its arguments and exiting with `code`.
struct FakeInstaller {
    explicit FakeInstaller(const wchar_t* name, const wchar_t* code)
        : record(L"QUARN_CHILD_RECORD", (folder.path() / L"args.txt").c_str()), exit_code(L"QUARN_CHILD_EXIT", code) {
        fs::copy_file(*executable_folder() / "quarn_windows_child.exe", folder.path() / name);
        path = folder.path() / name;
    }
    std::string recorded() const { return read_text(folder.path() / L"args.txt"); }
    bool ran() const { return fs::exists(folder.path() / L"args.txt"); }

    test::TempFolder folder;
    test::ScopedEnvW record, exit_code;
    fs::path path;
};

TEST(InstallerWindows, UnsignedFilesAreRefusedAndNeverRun) {
    FakeInstaller unsigned_exe(L"QuarnLauncherSetup.exe", L"0");
    auto reason = verify_installer(unsigned_exe.path);
    ASSERT_TRUE(reason.has_value());
    // A build without a publisher updates nothing, and says so rather than blaming the file; a build with one
    // answers in the launcher's language, with the system's code for "no signature".
    if (std::string(QUARN_WINDOWS_PUBLISHER).empty()) EXPECT_EQ(*reason, kNoInstallerPublisherReason);
    else EXPECT_EQ(reason->rfind("у файла нет действительной подписи Authenticode (0x800B0100): ", 0), 0u) << *reason;

    auto run = run_installer(unsigned_exe.path);
    ASSERT_TRUE(run.refused.has_value());
    EXPECT_FALSE(run.exit_code.has_value());
    EXPECT_FALSE(unsigned_exe.ran()) << "a refused installer was started";

}

// A file that cannot be opened was never checked: the system says why (another program holds it, a folder
// stands at the path, nothing is there), and nothing runs.
TEST(InstallerWindows, AnInstallerThatCannotBeOpenedIsUnreadableNotRefused) {
    FakeInstaller held(L"QuarnLauncherSetup.exe", L"0");
    HANDLE holder = CreateFileW(held.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const fs::path folder = held.folder.path() / L"setup.d";
    fs::create_directory(folder);
    struct Row {
        const char* why;
        fs::path path;
        DWORD code;
    } rows[] = {
        {"held by another program", held.path, ERROR_SHARING_VIOLATION},
        {"a folder at the path", folder, ERROR_ACCESS_DENIED},
        {"nothing at the path", held.folder.path() / L"gone.exe", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& row : rows) {
        auto run = run_installer(row.path);
        EXPECT_EQ(run.unreadable, win::system_message(row.code)) << row.why;
        EXPECT_FALSE(run.refused.has_value()) << row.why;
        EXPECT_FALSE(run.exit_code.has_value()) << row.why;
    }
    CloseHandle(holder);
    EXPECT_FALSE(held.ran());
}

// What runs once the check has passed: cmd's `start /wait` from System32, which waits for the installer
// itself and hands back its exit code.
TEST(InstallerWindows, TheCmdRunnerStartsTheInstallerSilentlyAndReturnsItsExitCode) {
    FakeInstaller installer(L"\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430 Quarn & Co.exe", L"1603");
    auto run = win::run_installer_command(installer.path);
    ASSERT_FALSE(run.refused) << *run.refused;
    ASSERT_FALSE(run.error) << *run.error;
    EXPECT_EQ(run.exit_code, 1603);
    EXPECT_EQ(installer.recorded(), "/S\n");
}

TEST(InstallerWindows, PathsCmdWouldReadAreRefusedBeforeAnythingRuns) {
    FakeInstaller installer(L"100%setup.exe", L"0");
    auto run = win::run_installer_command(installer.path);
    EXPECT_TRUE(run.unsafe_path);
    EXPECT_FALSE(run.refused.has_value()) << "a quoting problem is not a failed check";
    EXPECT_FALSE(installer.ran());
}

TEST(InstallerWindows, InstalledLauncherLocations) {
    const fs::path program_files = L"C:\\Program Files\\Quarn Launcher\\Quarn Launcher.exe";
    const fs::path program_files_x86 = L"C:\\Program Files (x86)\\Quarn Launcher\\Quarn Launcher.exe";
    struct Row {
        const char* why;
        const wchar_t* local_app_data;
        std::vector<fs::path> expected;
    } rows[] = {
        {"per-user install first", L"C:\\Users\\\u0418\u0433\u0440\u043e\u043a\\AppData\\Local",
         {L"C:\\Users\\\u0418\u0433\u0440\u043e\u043a\\AppData\\Local\\Programs\\Quarn Launcher\\Quarn Launcher.exe",
          program_files, program_files_x86}},
        {"no LOCALAPPDATA", nullptr, {program_files, program_files_x86}},
        {"LOCALAPPDATA that is not Unicode", L"C:\\bad\xDC00", {program_files, program_files_x86}},
    };
    for (const auto& row : rows) {
        test::ScopedEnvW env(L"LOCALAPPDATA", row.local_app_data);
        auto locations = installed_launcher_locations();
        ASSERT_EQ(locations.size(), row.expected.size()) << row.why;
        for (std::size_t i = 0; i < locations.size(); ++i)
            EXPECT_EQ(locations[i].native(), row.expected[i].native()) << row.why;
    }
}

}  // namespace
}  // namespace quarn
