/*
 * Keeps the single process-wide test hook, and answers no error to every file call when none is
 * installed.
 */
#include "platform/file_faults.hpp"

namespace quarn {

namespace {
FileFaultHook installed_hook = nullptr;
}  // namespace

void set_file_fault_hook(FileFaultHook hook) { installed_hook = hook; }

std::error_code file_fault(FileCall call, const std::filesystem::path& path) {
    if (installed_hook == nullptr) return {};
    return installed_hook(call, path);
}

}  // namespace quarn
