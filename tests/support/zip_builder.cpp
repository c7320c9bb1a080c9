/*
 * Builds a zip archive in memory and returns its bytes. Entries go into a growable libzip buffer
 * source, and zip_close writes the finished archive into that buffer. The buffer is then reopened
 * and read out whole.
 */
#include "zip_builder.hpp"

#include <stdexcept>

#include <zip.h>

namespace quarn::test {

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("zip buffer");
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip open");
    // The extra reference keeps the buffer alive after zip_close, which would otherwise free it,
    // so the finished archive can be read from it.
    zip_source_keep(buffer);
    for (const auto& [name, data] : entries) {
        // zip_source_buffer keeps a pointer: the data lives in `entries` until zip_close.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        // ZIP_FL_OVERWRITE means a repeated name replaces the earlier entry and does not add a
        // second one.
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip add");
    }
    if (zip_close(archive) < 0) throw std::runtime_error("zip close");
    std::string out;
    zip_stat_t st;
    // The stat gives the archive's final size, which sets the size of the output string before the
    // single read.
    if (zip_source_stat(buffer, &st) < 0 || zip_source_open(buffer) < 0) throw std::runtime_error("zip read");
    out.resize(st.size);
    zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    // This drops the reference taken by zip_source_keep.
    zip_source_free(buffer);
    return out;
}

}  // namespace quarn::test
