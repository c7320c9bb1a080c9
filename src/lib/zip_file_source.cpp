/*
 * Feeds libzip an archive through a custom source that reads the file with the platform stream and
 * clears bit 11 in chosen flag fields as their bytes pass. open_zip_file builds the PatchedFile
 * state and records the offsets of the bytes to patch. It then hands the state to the callback,
 * which serves every open, read, seek, tell and stat from it. Once the source exists, the state is
 * deleted through ZIP_SOURCE_FREE. open_zip_without_utf8_flags wraps this in a Result carrying
 * libzip's text.
 */
#include "lib/zip_file_source.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/input_file_stream.hpp"

namespace quarn {

namespace {

constexpr unsigned char kUtf8FlagHighByte = 1u << 3;  // bit 11 of a little-endian 16-bit field

struct PatchedFile {
    explicit PatchedFile(const std::filesystem::path& archive) : in(archive) {}
    InputFileStream in;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    std::vector<std::uint64_t> high_bytes;  // offsets of the flag fields' high bytes, sorted
    zip_error_t error;
};

zip_int64_t read_patched(PatchedFile& f, void* data, zip_uint64_t length) {
    auto* out = static_cast<unsigned char*>(data);
    // Clamps the request to what is left: size 100, pos 90, length 50 reads 10, and a position
    // past the end reads 0.
    length = std::min(length, f.size - std::min(f.pos, f.size));
    f.in.clear();
    f.in.seekg(static_cast<std::streamoff>(f.pos));
    f.in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(length));
    auto got = static_cast<std::uint64_t>(f.in.gcount());
    if (got != length) {
        zip_error_set(&f.error, ZIP_ER_READ, errno);
        return -1;
    }
    // Clears the flag bit in every patched byte inside the span just read. A field at 1000 has its
    // high byte at 1001, so an 8-byte read from 996 masks out[5].
    for (auto it = std::lower_bound(f.high_bytes.begin(), f.high_bytes.end(), f.pos);
         it != f.high_bytes.end() && *it < f.pos + got; ++it)
        out[*it - f.pos] &= static_cast<unsigned char>(~kUtf8FlagHighByte);
    f.pos += got;
    return static_cast<zip_int64_t>(got);
}

zip_int64_t patched_file_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& f = *static_cast<PatchedFile*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN: f.pos = 0; return 0;
        case ZIP_SOURCE_READ: return read_patched(f, data, length);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = f.size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK: {
            zip_int64_t to = zip_source_seek_compute_offset(f.pos, f.size, data, length, &f.error);
            if (to < 0) return -1;
            f.pos = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(f.pos);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&f.error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&f.error);
            delete &f;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default: zip_error_set(&f.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// The text is copied before zip_error_fini releases the error that holds it.
std::string error_text(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipArchive open_zip_file(const std::filesystem::path& archive, std::vector<std::uint64_t> flag_offsets,
                         zip_error_t& error) {
    auto* file = new PatchedFile(archive);
    // errno is taken right after the stream opens, before later calls can change it, so a failed
    // open reports its own cause.
    int open_errno = errno;
    zip_error_init(&file->error);
    if (file->in) {
        file->in.seekg(0, std::ios::end);
        file->size = static_cast<std::uint64_t>(file->in.tellg());
    }
    if (!file->in) {
        zip_error_init_with_code(&error, ZIP_ER_OPEN);
        error.sys_err = open_errno;
        zip_error_fini(&file->error);
        delete file;
        return ZipArchive();
    }
    // The patched byte is the second, high byte of each little-endian field. Sorting lets
    // read_patched find a read's first one with lower_bound.
    for (auto offset : flag_offsets) file->high_bytes.push_back(offset + 1);
    std::sort(file->high_bytes.begin(), file->high_bytes.end());

    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(patched_file_callback, file, &error);
    if (source == nullptr) {
        zip_error_fini(&file->error);
        delete file;
        return ZipArchive();
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // On success the archive keeps the source and its state until ZipArchive's deleter discards
    // it.
    if (zip == nullptr) zip_source_free(source);  // frees `file` through ZIP_SOURCE_FREE
    return ZipArchive(zip);
}

Result<ZipArchive> open_zip_without_utf8_flags(const std::filesystem::path& archive,
                                           std::vector<std::uint64_t> flag_offsets) {
    zip_error_t error;
    auto zip = open_zip_file(archive, std::move(flag_offsets), error);
    if (!zip) return make_error(error_text(error));
    // The error is finished on success too, as every caller of open_zip_file must do.
    zip_error_fini(&error);
    return zip;
}

}  // namespace quarn
