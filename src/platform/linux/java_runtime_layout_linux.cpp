/*
 * Linux answers for the bundled Java runtime: the path of its manifest, where java sits inside the
 * unpacked runtime, that the runtime contains links, and how a file is made executable.
 */
#include "platform/java_runtime_layout.hpp"

namespace quarn {

// The same runtime (17.0.15) as the Windows package, built for linux-x64.
const char* java_runtime_manifest_path() {
    return "/v1/packages/71651340afda9fe593026fa7c56b1d9e2dbc1292/manifest.json";
}

std::filesystem::path java_program_in_runtime() { return std::filesystem::path("bin") / "java"; }

bool java_runtime_makes_links() { return true; }

std::error_code make_runnable(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Adds execute for owner, group and others to the bits already set, and reports failure
    // through ec instead of throwing.
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return ec;
}

}  // namespace quarn
