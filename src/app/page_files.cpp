/*
 * Looks up the page's embedded files by request path and unpacks them. find_page_file normalises
 * the path, tries it as given, with ".html" and with "/index.html", and falls back to the entry
 * file. page_content_type picks a type by file ending. decompress_page_file runs the Brotli stream
 * decoder in 64 KiB chunks and fails on a stream that is cut short or has bytes left over.
 */
#include "app/page_files.hpp"

#include <array>
#include <utility>

#include <brotli/decode.h>

namespace quarn {

namespace {

const PageFile* lookup(std::span<const PageFile> table, std::string_view path) {
    // A linear scan, and the first row with an equal path wins.
    for (const auto& f : table)
        if (f.path == path) return &f;
    return nullptr;
}

}  // namespace

const PageFile* find_page_file(std::span<const PageFile> table, std::string_view request_path) {
    // The query and fragment never name a file.
    request_path = request_path.substr(0, request_path.find_first_of("?#"));
    std::string path(request_path);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) path = kPageEntry;
    // For example "about" becomes "/about" and is tried as "/about", "/about.html" and
    // "/about/index.html" before the entry.
    if (path.front() != '/') path.insert(path.begin(), '/');
    for (const auto& candidate : {path, path + ".html", path + "/index.html"})
        if (const auto* f = lookup(table, candidate)) return f;
    return lookup(table, kPageEntry);
}

std::string_view page_content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".json", "application/json"},
        {".ico", "image/x-icon"},
    }};
    // Endings are compared as written, so ".PNG" is served as application/octet-stream.
    for (const auto& [ext, type] : kTypes)
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
    return "application/octet-stream";
}

Result<std::string> decompress_page_file(const PageFile& file) {
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return make_error("out of memory");
    std::string out;
    const std::uint8_t* next_in = file.brotli.data();
    std::size_t avail_in = file.brotli.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each pass fills at most one 64 KiB chunk; the decoder asks for more output until the stream
    // ends or fails.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::array<std::uint8_t, 64 * 1024> chunk;
        std::uint8_t* next_out = chunk.data();
        std::size_t avail_out = chunk.size();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // Only the part of the chunk the decoder filled is kept.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    // A stream that ends early asks for more input; trailing bytes after the stream are a fault too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
        return make_error("corrupt page file " + std::string(file.path));
    return out;
}

}  // namespace quarn
