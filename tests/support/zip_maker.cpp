/*
 * Writes a zip archive to disk entry by entry and can patch its bytes afterwards. Per-entry flags
 * pick UTF-8 or CP437 name encoding and stored or deflated data. patch_bytes rewrites each match
 * of a byte string with one of the same length, so a test can change an archive without moving any
 * offset in it.
 */
#include "zip_maker.hpp"

#include <stdexcept>

#include <zip.h>

#include "temp_dir.hpp"

namespace quarn::test {

std::filesystem::path make_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    std::filesystem::create_directories(file.parent_path());
    if (entries.empty()) {
        // libzip writes no file for an archive without entries: the end record alone is the empty archive
        write_file(file, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return file;
    }
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& e : entries) {
        zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
        // Names flagged UTF-8 set the archive's language-encoding bit; the other names are marked
        // CP437.
        zip_flags_t flags = ZIP_FL_OVERWRITE | (e.utf8_flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437);
        zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, flags);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("zip_file_add failed for " + e.name);
        }
        // Stored entries are written without compression, so their data can be found and patched
        // in the file as given.
        if (e.stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("zip_close failed");
    }
    return file;
}

void patch_bytes(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    // Equal lengths keep every offset and size in the archive valid after the patch.
    if (from.size() != to.size()) throw std::invalid_argument("patch_bytes needs equal lengths");
    std::string bytes = read_file(file);
    std::size_t count = 0;
    // The search resumes after each replacement. With bytes "aaaa", from "aa" and to "ab", the
    // matches are at 0 and then 2, giving "abab" and count 2.
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()), ++count)
        bytes.replace(at, from.size(), to);
    if (count == 0) throw std::runtime_error("patch_bytes found nothing to replace");
    write_file(file, bytes);
}

}  // namespace quarn::test
