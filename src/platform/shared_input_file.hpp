#pragma once
// A file opened for reading while others go on writing, renaming or deleting it (on Windows: shared for
// reading, writing and deletion, so a game can roll its log while a pass holds it). Every failure is an
// answer, never an exception.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/native_file.hpp"

namespace quarn {

struct FileFacts {
    std::uint64_t size = 0;
    std::filesystem::file_time_type last_write;  // as precise as the file system keeps it
};

class SharedInputFile {
public:
    SharedInputFile() = default;
    ~SharedInputFile();
    SharedInputFile(const SharedInputFile&) = delete;
    SharedInputFile& operator=(const SharedInputFile&) = delete;

    // False when the file cannot be opened (it does not exist, say), with errno saying why.
    bool open(const std::filesystem::path& path);
    // The open file's size and last-write time, or none when the system cannot tell.
    std::optional<FileFacts> facts() const;
    // Moves to the byte offset; false when that fails.
    bool seek(std::uint64_t offset);
    // Up to `size` bytes; 0 at the end, -1 on a read error.
    std::ptrdiff_t read(char* buffer, std::size_t size);

private:
    NativeFile file_;
};

}  // namespace quarn
