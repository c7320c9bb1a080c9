#include "platform/file_faults.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "lib/atomic_file.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/output_file.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

const std::error_code kAccessDenied(ERROR_ACCESS_DENIED, std::system_category());
const std::error_code kDiskFull(ERROR_DISK_FULL, std::system_category());

struct Faults {
    std::optional<FileCall> failing;  // answers a full disk
    fs::path refused;                 // refused whatever its attributes, as a file the system keeps refusing
    int refusals = 0;
};
Faults faults;

// Windows refuses to rename, create or copy over a read-only file. Wine run as root replaces one without
// complaint, so the hook refuses in the system's place.
std::error_code answer(FileCall call, const fs::path& path) {
    if (faults.failing == call) return kDiskFull;
    if (call != FileCall::rename && call != FileCall::create_file && call != FileCall::copy) return {};
    DWORD attributes = GetFileAttributesW(path.c_str());
    bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (!read_only && path != faults.refused) return {};
    ++faults.refusals;
    return kAccessDenied;
}

class InstalledFaults {
public:
    InstalledFaults() {
        faults = {};
        set_file_fault_hook(answer);
    }
    ~InstalledFaults() { set_file_fault_hook(nullptr); }
    InstalledFaults(const InstalledFaults&) = delete;
    InstalledFaults& operator=(const InstalledFaults&) = delete;
};

void put(const fs::path& path, const std::string& bytes, bool read_only = false) {
    std::ofstream(path, std::ios::binary) << bytes;
    if (read_only) {
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << path;
    }
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_read_only(const fs::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// A game, an archive or a player leaves read-only files where the launcher writes: the extraction renames
// over them, the restore copies over them, the stores and downloads replace them.
TEST(FileFaultsWindows, ReadOnlyFilesAreReplacedAndACopyKeepsTheAttribute) {
    enum class Act { rename, create, copy, write_whole };
    struct Row {
        const char* why;
        Act act;
        bool source_read_only;
        bool target_read_only;
        bool target_refused;
        const char* left;  // in the target afterwards
        bool left_read_only;
    } rows[] = {
        {"an extracted file renamed over a read-only one", Act::rename, false, true, false, "new", false},
        {"a file created over a read-only one", Act::create, false, true, false, "new", false},
        {"settings written whole over a read-only file", Act::write_whole, false, true, false, "new", false},
        {"a file copied over a read-only one", Act::copy, false, true, false, "new", false},
        // the restore: a read-only file of the backup comes back read-only
        {"a read-only file copied over a plain one", Act::copy, true, false, false, "new", true},
        {"a read-only file copied over a read-only one", Act::copy, true, true, false, "new", true},
        // the system refuses for another reason: the target stays as it was, attribute and all
        {"a rename the system still refuses", Act::rename, false, true, true, "old", true},
        {"a create the system still refuses", Act::create, false, true, true, "old", true},
        {"a copy the system still refuses", Act::copy, true, true, true, "old", true},
    };
    for (const auto& row : rows) {
        test::TempFolder folder;
        const auto target = folder.path() / L"options.txt";
        const auto source = folder.path() / L"\u043d\u043e\u0432\u044b\u0439.txt";
        put(target, "old", row.target_read_only);
        put(source, "new", row.source_read_only);
        InstalledFaults installed;
        if (row.target_refused) faults.refused = target;

        std::error_code ec;
        switch (row.act) {
        case Act::rename: ec = rename_over(source, target); break;
        case Act::copy: ec = copy_file_replacing(source, target); break;
        case Act::create: {
            OutputFile file;
            ec = file.create(target);
            if (!ec) ec = file.write("new");
            if (!ec) ec = file.close();
            break;
        }
        case Act::write_whole: {
            auto written = write_file_atomically(target, "new");
            if (!written) ADD_FAILURE() << row.why << ": " << written.error().text;
            break;
        }
        }

        if (row.target_refused) EXPECT_EQ(ec, kAccessDenied) << row.why;
        else EXPECT_FALSE(ec) << row.why << ": " << ec.message();
        // Windows's refusal was met, so the test shows a way past it.
        EXPECT_EQ(faults.refusals > 0, row.target_read_only) << row.why;
        EXPECT_EQ(bytes_of(target), row.left) << row.why;
        EXPECT_EQ(is_read_only(target), row.left_read_only) << row.why;
    }
}

// Every call of the layer that changes the disk asks the seam right before the system call; the error it
// answers is the call's own, and the disk stays as it was.
TEST(FileFaultsWindows, AnErrorTheSeamAnswersIsTheCallsAndNothingIsDone) {
    using Act = std::function<std::error_code(const fs::path& folder)>;
    using Check = std::function<void(const fs::path& folder, const char* why)>;
    auto write_new = [](const fs::path& folder, bool sync) {
        OutputFile file;
        if (auto err = file.create(folder / L"new.txt")) return err;
        if (auto err = file.write("x")) return err;
        if (sync)
            if (auto err = file.sync()) return err;
        return file.close();
    };
    auto unchanged = [](const fs::path& folder, const char* why) {
        EXPECT_EQ(bytes_of(folder / L"a.txt"), "a") << why;
        EXPECT_EQ(bytes_of(folder / L"b.txt"), "b") << why;
        EXPECT_EQ(bytes_of(folder / L"sub" / L"c.txt"), "c") << why;
    };
    struct Row {
        const char* why;
        FileCall failing;
        Act act;
        Check check;
    } rows[] = {
        {"a folder made", FileCall::create_folder,
         [](const fs::path& f) { return create_folders(f / L"new" / L"deeper"); },
         [](const fs::path& f, const char* why) { EXPECT_FALSE(entry_status(f / L"new").exists()) << why; }},
        {"a file created", FileCall::create_file, [&](const fs::path& f) { return write_new(f, false); },
         [](const fs::path& f, const char* why) { EXPECT_FALSE(entry_status(f / L"new.txt").exists()) << why; }},
        {"the first write", FileCall::write, [&](const fs::path& f) { return write_new(f, false); },
         [](const fs::path& f, const char* why) { EXPECT_EQ(entry_status(f / L"new.txt").size, 0u) << why; }},
        {"a sync", FileCall::sync, [&](const fs::path& f) { return write_new(f, true); }, unchanged},
        // the handle goes all the same: the file can be removed at once
        {"a close", FileCall::close, [&](const fs::path& f) { return write_new(f, false); },
         [](const fs::path& f, const char* why) {
             EXPECT_TRUE(DeleteFileW((f / L"new.txt").c_str())) << why << ": " << GetLastError();
         }},
        {"a rename", FileCall::rename, [](const fs::path& f) { return rename_over(f / L"a.txt", f / L"b.txt"); },
         unchanged},
        {"a copy", FileCall::copy,
         [](const fs::path& f) { return copy_file_replacing(f / L"a.txt", f / L"b.txt"); }, unchanged},
        {"a file removed", FileCall::remove, [](const fs::path& f) { return remove_file(f / L"a.txt"); }, unchanged},
        {"a tree removed", FileCall::remove, [](const fs::path& f) { return remove_tree(f / L"sub"); }, unchanged},
        // clearing the read-only attribute of the file a rename replaces
        {"an attribute changed", FileCall::set_attributes,
         [](const fs::path& f) {
             EXPECT_TRUE(SetFileAttributesW((f / L"b.txt").c_str(), FILE_ATTRIBUTE_READONLY));
             return rename_over(f / L"a.txt", f / L"b.txt");
         },
         [&](const fs::path& f, const char* why) {
             unchanged(f, why);
             EXPECT_TRUE(is_read_only(f / L"b.txt")) << why;
         }},
    };
    for (const auto& row : rows) {
        test::TempFolder folder;
        put(folder.path() / L"a.txt", "a");
        put(folder.path() / L"b.txt", "b");
        ASSERT_TRUE(CreateDirectoryW((folder.path() / L"sub").c_str(), nullptr));
        put(folder.path() / L"sub" / L"c.txt", "c");
        InstalledFaults installed;
        faults.failing = row.failing;
        EXPECT_EQ(row.act(folder.path()), kDiskFull) << row.why;
        faults.failing.reset();
        row.check(folder.path(), row.why);
    }
}

}  // namespace
}  // namespace quarn
