/*
 * Gives std::istream reads through SharedInputFile. Buffer refills a 64 KiB array on each
 * underflow and keeps next_offset_, the file offset just past the buffered bytes, so tellg and
 * seeks inside the buffer need no system call. A failed open sets failbit on a stream whose buffer
 * is already installed.
 */
#include "platform/input_file_stream.hpp"

namespace quarn {

InputFileStream::InputFileStream(const std::filesystem::path& path) : std::istream(nullptr) {
    rdbuf(&buffer_);
    if (!buffer_.open(path)) setstate(std::ios::failbit);
}

InputFileStream::Buffer::int_type InputFileStream::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    auto got = file_.read(data_.data(), data_.size());
    // A failed read is only recorded for read_failed(); it still ends the stream as the end of the
    // file would.
    if (got < 0) read_failed_ = true;
    if (got <= 0) return traits_type::eof();
    setg(data_.data(), data_.data(), data_.data() + got);
    next_offset_ += static_cast<std::uint64_t>(got);
    return traits_type::to_int_type(*gptr());
}

InputFileStream::Buffer::pos_type InputFileStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                   std::ios_base::openmode which) {
    const pos_type failed = pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        // With 65536 bytes read from offset 0 and 65436 of them unread, base is 65536 - 65436 =
        // 100.
        base = static_cast<off_type>(next_offset_) - (egptr() - gptr());
    } else if (dir == std::ios_base::end) {
        auto facts = file_.facts();
        if (!facts) return failed;
        base = static_cast<off_type>(facts->size);
    }
    if (base + off < 0) return failed;
    if (dir == std::ios_base::cur && off == 0) return pos_type(base);  // tellg: the buffer stays
    return seekpos(pos_type(base + off), which);
}

InputFileStream::Buffer::pos_type InputFileStream::Buffer::seekpos(pos_type pos, std::ios_base::openmode) {
    auto offset = static_cast<std::uint64_t>(off_type(pos));
    // A move within the bytes already read keeps them: a reader that seeks before each read (the zip reader
    // does) would otherwise read the file over again for every small piece.
    const auto buffered = static_cast<std::uint64_t>(egptr() - eback());
    // Example: seeking to 1000 with those 65536 bytes buffered gives a distance of 64536, within
    // the buffer, so only the read pointer moves, to eback() + 1000.
    if (offset <= next_offset_ && next_offset_ - offset <= buffered) {
        setg(eback(), egptr() - (next_offset_ - offset), egptr());
        return pos;
    }
    if (!file_.seek(offset)) return pos_type(off_type(-1));
    // An empty get area makes the next read refill from the new offset.
    setg(data_.data(), data_.data(), data_.data());
    next_offset_ = offset;
    return pos;
}

}  // namespace quarn
