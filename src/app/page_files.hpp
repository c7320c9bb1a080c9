#pragma once
// The page carried inside the executable: a table of files, each stored as one Brotli stream, served to
// the web view by path.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

struct PageFile {
    std::string_view path;                   // absolute from the page root: "/index.html", "/assets/..."
    std::span<const std::uint8_t> brotli;    // the file's bytes compressed as one Brotli stream
};

inline constexpr std::string_view kPageEntry = "/index.html";

// The file that answers a requested path: a trailing "/" is dropped, an empty path means the entry, a path
// missing from the table is tried with ".html" and then "/index.html" appended, and anything still missing
// is answered with the entry. Null only when the table has no entry.
const PageFile* find_page_file(std::span<const PageFile> table, std::string_view request_path);

// The content type of a served file, by its extension.
std::string_view page_content_type(std::string_view path);

// The stored bytes decompressed; an error when the stream is not valid Brotli.
Result<std::string> decompress_page_file(const PageFile& file);

}  // namespace quarn
