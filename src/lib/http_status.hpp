#pragma once
// The one place that judges HTTP statuses and words their failures.

#include <string>
#include <string_view>

namespace quarn {

inline bool is_success_status(int status) { return status >= 200 && status <= 299; }

// "404 Not Found"; a code without a standard phrase reads "599 <unknown status code>".
std::string status_with_reason(int status);

// "HTTP 404 Not Found": the form download_file answers; "HTTP 599 " for a code without a standard phrase.
std::string http_status_error(int status);

// "HTTP 404 Not Found http://host/path": the form every other request answers.
std::string http_status_error(int status, std::string_view url);

}  // namespace quarn
