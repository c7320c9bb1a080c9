/*
 * Gives the Windows answers for the Java runtime layout: which manifest to fetch and where
 * java.exe sits.
 */
#include "platform/java_runtime_layout.hpp"

namespace quarn {

const char* java_runtime_manifest_path() {
    return "/v1/packages/89ce85ccb518c62e18b4b58d63399ba2d9611426/manifest.json";
}

std::filesystem::path java_program_in_runtime() { return std::filesystem::path("bin") / "java.exe"; }

bool java_runtime_makes_links() { return false; }

// There is nothing to mark here, so this succeeds for any path.
std::error_code make_runnable(const std::filesystem::path&) { return {}; }

}  // namespace quarn
