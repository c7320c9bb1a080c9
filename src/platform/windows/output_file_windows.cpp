/*
 * Writes files on Windows through a held handle. Each system call is first put to file_fault, and
 * any error it answers is returned in place of the call. create opens the file, and close releases
 * it. write and sync need the file open and otherwise give ERROR_INVALID_HANDLE. create and
 * rename_over run their calls through win::past_read_only with the target path.
 */
#include <windows.h>

#include "platform/file_faults.hpp"
#include "platform/output_file.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/read_only.hpp"

namespace quarn {

namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// What a write or a sync of a file that is not open answers, as the system would for a closed handle.
std::error_code not_open() { return {ERROR_INVALID_HANDLE, std::system_category()}; }

}  // namespace

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring source = win::long_path(from);
    const std::wstring target = win::long_path(to);
    return win::past_read_only(to, false, [&]() -> std::error_code {
        if (auto err = file_fault(FileCall::rename, to)) return err;
        if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return last_error();
        return {};
    });
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::is_open() const { return file_.is_open(); }

std::error_code OutputFile::create(const std::filesystem::path& path) {
    (void)close();
    path_ = path;
    // Cleared so that the first non-empty write to this file consults the write fault again.
    written_ = false;
    const std::wstring wide = win::long_path(path);
    HANDLE h = INVALID_HANDLE_VALUE;
    auto err = win::past_read_only(path, false, [&]() -> std::error_code {
        if (auto err = file_fault(FileCall::create_file, path)) return err;
        // CREATE_ALWAYS empties an existing file, and FILE_SHARE_READ still lets others read it
        // meanwhile.
        h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE) return last_error();
        return {};
    });
    if (err) return err;
    file_.reset(h);
    return {};
}

std::error_code OutputFile::write(std::string_view bytes) {
    if (!file_.is_open()) return not_open();
    if (!written_ && !bytes.empty()) {
        written_ = true;
        if (auto err = file_fault(FileCall::write, path_)) return err;
    }
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so at most 0x40000000 bytes (1 GiB) go per call. A 3 GiB
        // write takes three passes, and later passes finish any short write.
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(file_.get()), bytes.data(), chunk, &written, nullptr)) return last_error();
        // A success with nothing written would loop forever, so it ends as io_error.
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code OutputFile::sync() {
    if (!file_.is_open()) return not_open();
    if (auto err = file_fault(FileCall::sync, path_)) return err;
    if (!FlushFileBuffers(static_cast<HANDLE>(file_.get()))) return last_error();
    return {};
}

std::error_code OutputFile::close() {
    if (!file_.is_open()) return {};
    // A failed close leaves no handle open either, so the handle goes also when the fault seam answers an error.
    std::error_code fault = file_fault(FileCall::close, path_);
    std::error_code closed = file_.close();
    // The fault's error wins over the real close result.
    return fault ? fault : closed;
}

}  // namespace quarn
