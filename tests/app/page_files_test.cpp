/*
 * Tests the lookup, content typing and decompression of the page's bundled files. find_page_file
 * maps a request path onto a table of PageFile entries and falls back to "/index.html" for
 * anything it cannot match. page_content_type is keyed on the file extension alone.
 * decompress_page_file must reproduce the brotli-compressed bytes exactly, or return an error
 * naming the file.
 */
#include "app/page_files.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace {

// Compresses at quality 5 with the default window. `size` goes in as the buffer's capacity and
// comes back as the bytes actually written, so the vector is shrunk to fit.
std::vector<std::uint8_t> brotli(const std::string& data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(PageFiles, RequestPathsFindTheirFileAndEverythingElseTheEntry) {
    // Lookup only compares paths, so every entry can share one empty byte vector.
    const std::vector<std::uint8_t> none;
    const PageFile table[] = {
        {"/index.html", none}, {"/assets/index-abc.js", none}, {"/about.html", none}, {"/docs/index.html", none}};
    struct Row {
        const char* request;
        const char* served;
    };
    // Query strings, fragments and extra or missing slashes are stripped before matching. A path
    // that matches only by case, or that climbs with "..", is not resolved to a file and gets the
    // entry instead.
    const Row rows[] = {
        // The entry and its spellings.
        {"", "/index.html"},
        {"/", "/index.html"},
        {"//", "/index.html"},
        {"/index.html", "/index.html"},
        {"/?x=1", "/index.html"},
        // Files by their path; a trailing slash, a missing leading one, a query or fragment change nothing.
        {"/assets/index-abc.js", "/assets/index-abc.js"},
        {"/assets/index-abc.js/", "/assets/index-abc.js"},
        {"assets/index-abc.js", "/assets/index-abc.js"},
        {"/assets/index-abc.js?v=2", "/assets/index-abc.js"},
        {"/assets/index-abc.js#top", "/assets/index-abc.js"},
        // ".html", then "/index.html" are tried before falling back.
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        // Paths outside the table are the page's own routes: the entry answers them.
        {"/settings", "/index.html"},
        {"/assets/missing.js", "/index.html"},
        {"/assets/", "/index.html"},
        {"/ASSETS/index-abc.js", "/index.html"},
        {"/../index.html", "/index.html"},
    };
    for (const auto& row : rows) {
        const PageFile* f = find_page_file(table, row.request);
        ASSERT_NE(f, nullptr) << row.request;
        EXPECT_EQ(f->path, row.served) << row.request;
    }
    // An empty table is the only case here where no file comes back, since there is no entry to
    // fall back to.
    EXPECT_EQ(find_page_file({}, "/"), nullptr);
}

TEST(PageFiles, ContentTypesFollowTheExtension) {
    const std::pair<const char*, const char*> rows[] = {
        {"/index.html", "text/html"},
        {"/assets/index-abc.js", "text/javascript"},
        {"/assets/index-abc.css", "text/css"},
        {"/assets/icon-abc.png", "image/png"},
        {"/assets/logo.svg", "image/svg+xml"},
        {"/assets/file.bin", "application/octet-stream"},
        {"/assets/js", "application/octet-stream"},
    };
    for (const auto& [path, type] : rows) EXPECT_EQ(page_content_type(path), type) << path;
}

TEST(PageFiles, StoredBytesComeBackExactly) {
    std::string binary;
    for (int i = 0; i < 256 * 1024; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
    // The cases are an empty file, a short text and a 256 KiB binary whose byte pattern repeats.
    for (const std::string& original : {std::string(), std::string("<!doctype html>"), binary}) {
        auto stored = brotli(original);
        auto back = decompress_page_file(PageFile{"/f", stored});
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(*back, original);
    }
}

TEST(PageFiles, DamagedStreamsAreErrorsNotShortFiles) {
    auto stored = brotli(std::string(100000, 'a') + "tail");
    auto truncated = std::vector<std::uint8_t>(stored.begin(), stored.end() - 3);
    auto trailing = stored;
    trailing.push_back(0x42);
    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00};
    // A stream cut three bytes short, a stream with one extra byte after its end, and bytes that
    // are not brotli at all must each fail, never yield a shorter or padded file.
    for (const auto& bytes : {truncated, trailing, garbage}) {
        auto back = decompress_page_file(PageFile{"/assets/x.js", bytes});
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error().text, "corrupt page file /assets/x.js");
    }
}

}  // namespace
}  // namespace quarn
