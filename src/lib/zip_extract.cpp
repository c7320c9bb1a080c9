/*
 * Lists an archive's central-directory names by hand, then unpacks every entry through libzip
 * under those names once they are decoded and checked. extract_zip_to hides from libzip the UTF-8
 * flag of any name that is not valid UTF-8 and opens the archive through zip_file_source. It then
 * pairs libzip's entries with the hand-read names by index, so both must read the directory in the
 * same order. Folder names become folders; other entries are streamed through a part file that
 * takes its final name only when whole.
 */
#include "lib/zip_extract.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <zip.h>

#include "lib/os_error.hpp"
#include "lib/part_file.hpp"
#include "lib/zip_file_source.hpp"
#include "platform/file_system.hpp"
#include "platform/input_file_stream.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"

namespace quarn {

namespace {

constexpr const char* kInconsistent = "Zip archive inconsistent";
constexpr std::size_t kCopyBuffer = 8 * 1024;
constexpr std::uint16_t kUtf8Flag = 1u << 11;

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Little-endian read of `width` bytes from `at`: bytes 34 12 with width 2 give 0x1234. The caller
// must already know those bytes exist.
std::uint64_t le(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Replaces `out` with exactly `length` bytes from `offset`; false when fewer could be read.
// clear() comes first so failure bits left by an earlier short read do not make this seek fail
// too.
bool read_at(std::istream& in, std::uint64_t offset, std::uint64_t length, std::string& out) {
    out.assign(length, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(out.data(), static_cast<std::streamsize>(length));
    return static_cast<std::uint64_t>(in.gcount()) == length;
}

}  // namespace

Result<std::vector<RawName>> read_raw_names(std::istream& in) {
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    if (end < 0) return make_error(kInconsistent);
    auto size = static_cast<std::uint64_t>(end);
    if (size < 22) return make_error(kInconsistent);

    // The end record is 22 bytes plus a comment of at most 0xFFFF bytes, so only that tail can
    // hold it; a smaller file is read whole.
    std::uint64_t tail_len = std::min<std::uint64_t>(size, 22 + 0xFFFF);
    std::string tail;
    if (!read_at(in, size - tail_len, tail_len, tail)) return make_error(kInconsistent);
    std::size_t eocd = std::string::npos;
    // Searches backwards from the last place a 22-byte record fits, so the match nearest the end
    // wins: a 100-byte tail is tried at offsets 78 down to 0.
    for (std::size_t i = tail_len - 22 + 1; i-- > 0;)
        if (tail.compare(i, 4, "PK\x05\x06") == 0) {
            eocd = i;
            break;
        }
    if (eocd == std::string::npos) return make_error(kInconsistent);

    std::uint64_t count = le(tail, eocd + 10, 2);
    std::uint64_t cd_size = le(tail, eocd + 12, 4);
    std::uint64_t cd_offset = le(tail, eocd + 16, 4);
    // An all-ones field sends the reader to the zip64 record. That record is found through the
    // 20-byte locator just before the end record, whose bytes 8 to 15 hold the record's offset.
    if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
        std::uint64_t eocd_pos = size - tail_len + eocd;
        std::string locator, record;
        if (eocd_pos < 20 || !read_at(in, eocd_pos - 20, 20, locator) || locator.compare(0, 4, "PK\x06\x07") != 0)
            return make_error(kInconsistent);
        if (!read_at(in, le(locator, 8, 8), 56, record) || record.compare(0, 4, "PK\x06\x06") != 0)
            return make_error(kInconsistent);
        count = le(record, 32, 8);
        cd_size = le(record, 40, 8);
        cd_offset = le(record, 48, 8);
    }
    std::string cd;
    if (cd_offset > size || cd_size > size - cd_offset || !read_at(in, cd_offset, cd_size, cd))
        return make_error(kInconsistent);

    std::vector<RawName> names;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each central header is 46 fixed bytes and then name, extra field and comment. The
        // signature check stops a count larger than the directory holds.
        if (cd.size() - at < 46 || cd.compare(at, 4, "PK\x01\x02") != 0) return make_error(kInconsistent);
        auto flags = static_cast<std::uint16_t>(le(cd, at + 8, 2));
        std::size_t name_len = le(cd, at + 28, 2), extra_len = le(cd, at + 30, 2), comment_len = le(cd, at + 32, 2);
        if (cd.size() - at - 46 < name_len + extra_len + comment_len) return make_error(kInconsistent);
        // flags_at is the file offset of this header's flag field, 8 bytes in, which
        // zip_file_source patches later.
        names.push_back({flags, cd.substr(at + 46, name_len), cd_offset + at + 8});
        at += 46 + name_len + extra_len + comment_len;
    }
    return names;
}

namespace {

Result<std::vector<RawName>> read_raw_names_of_file(const std::filesystem::path& archive) {
    InputFileStream in(archive);
    if (!in) return make_error(errno_text());
    return read_raw_names(in);
}

// Written beside its final name and renamed once whole, so a cut extraction never leaves a short file
// where the game would read it.
Result<void> write_entry(zip_file_t* entry, const std::filesystem::path& out_path) {
    // Told before anything is written, as opening the folder itself would tell it.
    if (own_entry_status(out_path).is_folder())
        return make_error(os_error_text(std::make_error_code(std::errc::is_a_directory)));
    if (auto err = create_folders(out_path.parent_path())) return make_error(os_error_text(err));
    PartFile out(out_path);
    if (auto err = out.open()) return make_error(os_error_text(err));
    std::array<char, kCopyBuffer> buffer;
    for (;;) {
        // libzip reports a CRC mismatch from the read that reaches the end of the data.
        zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        // A negative count is libzip's failure for this entry, a CRC mismatch included.
        if (n < 0) return make_error(zip_file_strerror(entry));
        if (n == 0) break;
        if (auto err = out.write({buffer.data(), static_cast<std::size_t>(n)})) return make_error(os_error_text(err));
    }
    if (auto err = out.commit(false)) return make_error(os_error_text(err));
    return {};
}

}  // namespace

std::string decode_entry_name(std::string_view raw, bool utf8_flag) {
    if (utf8_flag) return to_valid_utf8(raw);
    std::string out;
    out.reserve(raw.size());
    // Bytes below 0x80 pass as they are. Each higher byte is looked up in the 128-entry table at
    // byte minus 0x80 and appended as UTF-8.
    for (unsigned char c : raw) {
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else append_utf8(out, kCp437High[c - 0x80]);
    }
    return out;
}

bool is_safe_entry_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    auto is_ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A letter and a colon count as a drive prefix even with no separator after them, so "C:x" is
    // refused.
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return false;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
    // depth counts the components that a ".." can undo. "a/../b" goes 1, 0, 1 and passes.
    // "a/../../b" meets ".." at depth 0 and fails. "." and the empty parts of "a//b" leave depth
    // unchanged.
    long depth = 0;
    std::size_t start = 0;
    // The `<=` also checks the part after the last separator. The empty name runs once with an
    // empty part and passes.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (depth == 0) return false;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

Result<void> extract_zip_to(const std::filesystem::path& archive, const std::filesystem::path& target) {
    // A name flagged UTF-8 that is not valid UTF-8 makes libzip refuse the whole archive; such a name is
    // decoded here with U+FFFD and judged by the guard, so libzip is not shown its flag.
    auto names = read_raw_names_of_file(archive);
    // Offsets of the flag fields whose bit 11 libzip must not see: those of flagged names that are
    // not valid UTF-8.
    std::vector<std::uint64_t> hidden_flags;
    if (names)
        for (const auto& raw : *names)
            if ((raw.flags & kUtf8Flag) != 0 && !is_valid_utf8(raw.bytes)) hidden_flags.push_back(raw.flags_at);
    // The archive is opened even when the names could not be read. If libzip then fails too, its
    // own text ("Not a zip archive") is answered instead of the inconsistency message.
    auto opened = open_zip_without_utf8_flags(archive, std::move(hidden_flags));
    if (!opened) return std::move(opened).error();
    ZipArchive zip = std::move(*opened);
    if (!names) return std::move(names).error();
    // Entries are matched to names by index, so a differing count stops before anything is
    // written.
    if (static_cast<std::uint64_t>(zip_get_num_entries(zip.get(), 0)) != names->size())
        return make_error(kInconsistent);

    for (std::size_t i = 0; i < names->size(); ++i) {
        ZipEntryFile entry(zip_fopen_index(zip.get(), i, 0));
        if (!entry) return make_error(zip_strerror(zip.get()));
        const RawName& raw = (*names)[i];
        std::string name = decode_entry_name(raw.bytes, (raw.flags & kUtf8Flag) != 0);
        if (!is_safe_entry_name(name)) return make_error(kUnsafeEntryPath);

        // "." and ".." are resolved as text before the join: the system would resolve "s/.." through a link
        // named s and could land outside the target.
        auto out_path = target / path_from_text(name).lexically_normal();
        // The empty name is a file entry whose output path is the target folder itself: its creation fails.
        if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
            if (auto err = create_folders(out_path)) return make_error(os_error_text(err));
            continue;
        }
        if (auto written = write_entry(entry.get(), out_path); !written) return written;
    }
    return {};
}

}  // namespace quarn
