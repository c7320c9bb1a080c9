#pragma once
// A file opened for writing, with the operating system's error for every failed step.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/native_file.hpp"

namespace quarn {

// Renames `from` over `to`, replacing a file there (a folder moves to a free place); the operating system's
// error when it cannot.
std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, or truncates an existing one. While it is open, remove_unused_file leaves it.
    std::error_code create(const std::filesystem::path& path);
    // Writes every byte; a write that accepts none is an error.
    std::error_code write(std::string_view bytes);
    // Waits until the written bytes are on the disk.
    std::error_code sync();
    std::error_code close();
    bool is_open() const;

private:
    NativeFile file_;
    std::filesystem::path path_;  // for the test seam of the file layer
    bool written_ = false;
};

}  // namespace quarn
