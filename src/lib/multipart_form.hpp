#pragma once
// A multipart/form-data body (RFC 7578) built whole in memory, so that it goes out with a Content-Length and
// never in chunks. Part names, file names and content types are the caller's fixed texts and are written as
// given; the content bytes pass unchanged.

#include <string>
#include <string_view>

namespace quarn {

class MultipartForm {
public:
    MultipartForm();  // a fresh random boundary

    void add_file(std::string_view name, std::string_view file_name, std::string_view content_type,
                  std::string_view bytes);
    void add_text(std::string_view name, std::string_view value);

    // "multipart/form-data; boundary=..."
    std::string content_type() const;
    // The parts in the order added, then the closing delimiter.
    std::string body() const;

    const std::string& boundary() const { return boundary_; }

private:
    std::string boundary_;
    std::string parts_;
};

}  // namespace quarn
