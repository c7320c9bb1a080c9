// The Linux installer is a signed executable. Its verified bytes are copied into a private folder and run
// from there, so what runs is exactly what was checked, whatever happens to the downloaded file meanwhile.

#include <stdlib.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/environment.hpp"
#include "platform/installer.hpp"
#include "platform/installer_signature.hpp"
#include "platform/output_file.hpp"
#include "platform/shared_input_file.hpp"

namespace quarn {

namespace {

// The file name under each folder that installed_launcher_locations lists.
constexpr const char* kExecutableName = "quarn-launcher";

// With the system's own text on failure: a folder opens, and only reading it fails ("Is a directory").
std::optional<std::string> read_whole(const std::filesystem::path& path, std::string& error) {
    // errno is read when the lambda runs, right after the failing open or read, so the message
    // describes that failure.
    auto failed = [&] {
        error = std::error_code(errno, std::generic_category()).message();
        return std::nullopt;
    };
    SharedInputFile in;
    if (!in.open(path)) return failed();
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        // The whole file is held in memory, so the signature is checked over exactly the bytes
        // that may later be written out.
        auto n = in.read(buffer, sizeof buffer);
        if (n < 0) return failed();
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<std::string> verify_installer(const std::filesystem::path& installer) {
    std::string reason;
    auto bytes = read_whole(installer, reason);
    if (!bytes) return reason;
    // Only the check: the payload view is dropped, and nothing is written or run.
    if (!verified_installer_payload(*bytes, installer_public_key_hex(), reason)) return reason;
    return std::nullopt;
}

InstallerRun run_installer(const std::filesystem::path& installer) {
    InstallerRun run;
    std::string reason;
    auto bytes = read_whole(installer, reason);
    if (!bytes) {
        run.unreadable = reason;
        return run;
    }
    auto payload = verified_installer_payload(*bytes, installer_public_key_hex(), reason);
    if (!payload) {
        run.refused = reason;
        return run;
    }

    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700, beside the
    // downloaded file.
    std::string folder = (installer.parent_path() / ".quarn-update-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        run.error = std::error_code(errno, std::generic_category()).message();
        return run;
    }
    // The verified payload, without its trailer, is written here; the downloaded file itself is
    // never run.
    auto program = std::filesystem::path(folder) / "installer";
    OutputFile out;
    std::error_code ec = out.create(program);
    if (!ec) ec = out.write(*payload);
    // close runs even after a failed create or write, but its error is kept only when nothing
    // failed before it.
    if (auto closed = out.close(); !ec) ec = closed;
    // 0700: only the launcher's own user may read, write or run the copy.
    if (!ec && ::chmod(program.c_str(), 0700) != 0) ec = {errno, std::generic_category()};

    if (!ec) {
        auto started = start_with_launcher_handles(program);
        if (!started.process) {
            run.error = started.error;
        } else {
            // The launcher blocks until the installer ends; a failed wait leaves exit_code empty
            // and sets error.
            auto outcome = started.process->wait();
            if (!outcome.waited) run.error = outcome.error;
            else run.exit_code = outcome.exit_code;
        }
    } else {
        run.error = ec.message();
    }
    // The private folder and its copy are removed whether or not the run succeeded; a failed
    // removal does not change the result.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

std::vector<std::filesystem::path> installed_launcher_locations() {
    std::vector<std::filesystem::path> out;
    // The home folder comes first when HOME is set, then the three system-wide folders, so the
    // list holds three or four paths.
    if (auto home = user_profile_folder()) out.push_back(*home / ".local" / "bin" / kExecutableName);
    out.push_back(std::filesystem::path("/usr/local/bin") / kExecutableName);
    out.push_back(std::filesystem::path("/opt/quarn-launcher") / kExecutableName);
    out.push_back(std::filesystem::path("/usr/bin") / kExecutableName);
    return out;
}

}  // namespace quarn
