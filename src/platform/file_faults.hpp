#pragma once
// A seam for tests that fault the file layer: every call that changes the disk asks it first, right before the
// system call that does the work. Nothing installs a hook in the launcher itself; a test host installs one that
// ends the process at a chosen call, or answers an error (a full disk) in the call's place.

#include <filesystem>
#include <system_error>

namespace quarn {

// What a call is about to do to the disk.
enum class FileCall {
    create_folder,
    create_file,  // opening a file for writing, created or truncated
    write,        // the first write to a file opened for writing
    sync,
    close,        // of a file opened for writing
    copy,
    rename,
    remove,
    link,
    set_attributes,
};

// Answers the error the call is to report without doing its work, or none to go on. It may end the process.
using FileFaultHook = std::error_code (*)(FileCall call, const std::filesystem::path& path);

// Installs the hook (a null one removes it). Not for concurrent use with calls of the layer: install it first.
void set_file_fault_hook(FileFaultHook hook);

// The hook's answer for this call; none when no hook is installed.
std::error_code file_fault(FileCall call, const std::filesystem::path& path);

}  // namespace quarn
