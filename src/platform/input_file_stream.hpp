#pragma once
// A file read as a std::istream through SharedInputFile, so every read of the data folder opens its file the
// way the system needs (on Windows: the long-path form of a long path, which the standard library's file
// streams never use).

#include <array>
#include <filesystem>
#include <istream>
#include <streambuf>

#include "platform/shared_input_file.hpp"

namespace quarn {

class InputFileStream : public std::istream {
public:
    // The stream fails (operator! is true) when the file cannot be opened.
    explicit InputFileStream(const std::filesystem::path& path);

    // True once a read has failed. A failed read ends the stream as the end of the file would and leaves the
    // stream's own state (bad()) as it was, so a reader asks this before taking what it read as the whole file.
    bool read_failed() const { return std::istream::bad() || buffer_.read_failed(); }

private:
    class Buffer : public std::streambuf {
    public:
        bool open(const std::filesystem::path& path) { return file_.open(path); }
        bool read_failed() const { return read_failed_; }

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

    private:
        SharedInputFile file_;
        std::array<char, 64 * 1024> data_;
        std::uint64_t next_offset_ = 0;  // of the byte after the buffered ones
        bool read_failed_ = false;
    };
    Buffer buffer_;
};

}  // namespace quarn
