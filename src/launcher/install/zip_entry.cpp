/*
 * Reads zip archives through libzip. open_archive opens a file and turns a failure into text
 * through zip_error_text. read_entry streams one entry in 32 KiB pieces to a sink, and reaching
 * the end makes libzip verify the entry's CRC. read_zip_entry_text collects one named entry into a
 * string and then checks it is UTF-8. check_zip_archive reads every entry into a sink that
 * discards the data, only to trigger those checks. Library errors fall into system I/O texts,
 * unsupported features and invalid archives.
 */
#include "launcher/install/zip_entry.hpp"

#include <memory>

#include <fmt/format.h>
#include <zip.h>

#include "lib/os_error.hpp"
#include "lib/zip_file_source.hpp"
#include "platform/utf8.hpp"

namespace quarn {

namespace {

constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

// The zip reader's failure as text: the system's text for I/O, else the archive's fault with its reason.
std::string zip_error_text(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    const std::string reason = zip_error_strerror(error);
    switch (code) {
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
        case ZIP_ER_MEMORY:
            // The system code is shown through os_error_text; a zero code means libzip recorded
            // none, so its own reason is used instead.
            if (int sys = zip_error_code_system(error); sys != 0)
                return os_error_text(std::error_code(sys, std::generic_category()));
            return reason;
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_OPNOTSUPP:
            return fmt::format("unsupported Zip archive: {}", reason);
        // A checksum mismatch gets fixed text, with no reason appended.
        case ZIP_ER_CRC:
            return "Invalid checksum";
        default:
            return fmt::format("invalid Zip archive: {}", reason);
    }
}

Result<ZipArchive> open_archive(const std::filesystem::path& archive_path) {
    zip_error_t error;
    ZipArchive archive = open_zip_file(archive_path, {}, error);
    // The text is copied out before zip_error_fini releases the error's resources; fini runs on
    // both paths.
    std::string text = archive ? std::string() : zip_error_text(&error);
    zip_error_fini(&error);
    if (!archive) return make_error(text);
    return archive;
}

// Reads the entry to its end, where the reader checks its CRC-32, handing each piece to `sink`.
template <typename Sink>
Result<void> read_entry(zip_t* archive, zip_uint64_t index, Sink&& sink) {
    // ZipEntryFile owns the entry handle and closes it on every return.
    ZipEntryFile entry(zip_fopen_index(archive, index, 0));
    if (!entry) return make_error(zip_error_text(zip_get_error(archive)));
    char buffer[1 << 15];
    while (true) {
        const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
        // A checksum mismatch found at the end of the entry also arrives here as a negative count.
        if (n < 0) return make_error(zip_error_text(zip_file_get_error(entry.get())));
        // Zero means the entry ended and its data passed the checksum.
        if (n == 0) return {};
        sink(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

}  // namespace

Result<std::string> read_zip_entry_text(const std::filesystem::path& archive_path, std::string_view name) {
    auto archive = open_archive(archive_path);
    if (!archive) return std::move(archive).error();
    // The name is copied so it gains a terminator, and ZIP_FL_ENC_RAW matches it against the
    // stored bytes without converting their encoding.
    const zip_int64_t index = zip_name_locate(archive->get(), std::string(name).c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return make_error(kZipEntryNotFound);
    std::string data;
    auto read = read_entry(archive->get(), static_cast<zip_uint64_t>(index),
                           [&](std::string_view piece) { data.append(piece); });
    if (!read) return read.error();
    // The UTF-8 test comes only after a full read, so a checksum failure is reported first.
    if (!is_valid_utf8(data)) return make_error(kInvalidUtf8);
    return data;
}

Result<void> check_zip_archive(const std::filesystem::path& archive_path) {
    auto archive = open_archive(archive_path);
    if (!archive) return std::move(archive).error();
    // A count below one reads nothing and passes.
    const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (auto read = read_entry(archive->get(), static_cast<zip_uint64_t>(i), [](std::string_view) {}); !read)
            return read;
    return {};
}

}  // namespace quarn
