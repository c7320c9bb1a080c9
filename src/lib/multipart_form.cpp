/*
 * Builds a multipart/form-data body by appending each part's delimiter, headers, blank line,
 * content and CRLF to parts_ in the order added; body() adds the closing delimiter to a copy, so
 * more parts may follow.
 */
#include "lib/multipart_form.hpp"

#include <random>

#include <fmt/format.h>

namespace quarn {

MultipartForm::MultipartForm() {
    std::random_device random;
    std::uniform_int_distribution<unsigned> hex(0, 15);
    boundary_ = "quarn-";
    // The boundary is "quarn-" plus 32 hex digits, each drawn separately.
    for (int i = 0; i < 32; ++i) boundary_ += "0123456789abcdef"[hex(random)];
}

void MultipartForm::add_file(std::string_view name, std::string_view file_name, std::string_view content_type,
                             std::string_view bytes) {
    parts_ += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\nContent-Type: {}\r\n\r\n",
                          boundary_, name, file_name, content_type);
    parts_.append(bytes);
    parts_ += "\r\n";
}

void MultipartForm::add_text(std::string_view name, std::string_view value) {
    parts_ += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n", boundary_, name);
    parts_.append(value);
    parts_ += "\r\n";
}

std::string MultipartForm::content_type() const { return "multipart/form-data; boundary=" + boundary_; }

std::string MultipartForm::body() const { return parts_ + "--" + boundary_ + "--\r\n"; }

}  // namespace quarn
