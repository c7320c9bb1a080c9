/*
 * Builds the digest helpers on Sha1: hex text of any bytes, the digest of a byte string, the
 * digest of a file streamed 64 KiB at a time, and a digest comparison that ignores letter case.
 */
#include "platform/sha1.hpp"

#include <vector>

#include "platform/input_file_stream.hpp"

namespace quarn {

std::string hex_text(const unsigned char* bytes, std::size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first: the byte 0xA7 gives 'a' then '7'.
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
    }
    return out;
}

std::string sha1_hex(std::string_view bytes) {
    Sha1 sha;
    sha.update(bytes);
    return sha.hex_digest();
}

std::optional<std::string> file_sha1_hex(const std::filesystem::path& path) {
    InputFileStream in(path);
    if (!in) return std::nullopt;
    Sha1 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // gcount also counts the last, short read, so its bytes reach the digest before the loop
        // ends.
        sha.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    // The loop also stops at end of file; a read_failed stream gives none rather than the digest
    // of part of the file.
    if (in.read_failed()) return std::nullopt;
    return sha.hex_digest();
}

bool same_digest(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace quarn
