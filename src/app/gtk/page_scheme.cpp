/*
 * Serves the page's own URI scheme from the embedded page files. The request path is looked up,
 * the entry is decompressed, and the bytes go to WebKit as a 200 response with the content type
 * for the file's path. A missing entry, or one that fails to decompress, finishes with a not-found
 * error.
 */
#include <string>

#include "app/gtk/window_state.hpp"
#include "app/page_files.hpp"

namespace quarn {

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<WindowShell::State*>(data);
    const PageFile* file = find_page_file(state->config.page_files, webkit_uri_scheme_request_get_path(request));
    auto bytes = file != nullptr ? decompress_page_file(*file) : Result<std::string>(make_error("no page entry"));
    if (!bytes) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, bytes.error().text.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The string is moved to the heap and owned by the GBytes, whose free function deletes it once
    // the last reference is dropped.
    auto* owned = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, std::string(page_content_type(file->path)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

}  // namespace quarn
