#include <windows.h>

#include "platform/output_file.hpp"
#include "platform/windows/long_path.hpp"

namespace quarn {

namespace {
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }
}  // namespace

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(win::long_path(from).c_str(), win::long_path(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return last_error();
    return {};
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::is_open() const { return file_.is_open(); }

std::error_code OutputFile::create(const std::filesystem::path& path) {
    (void)close();
    HANDLE h = CreateFileW(win::long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    file_.reset(h);
    return {};
}

std::error_code OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(file_.get()), bytes.data(), chunk, &written, nullptr)) return last_error();
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code OutputFile::sync() {
    if (!FlushFileBuffers(static_cast<HANDLE>(file_.get()))) return last_error();
    return {};
}

std::error_code OutputFile::close() { return file_.close(); }

}  // namespace quarn
