#include "platform/error_text.hpp"

namespace quarn {

std::error_code access_denied_error() { return std::make_error_code(std::errc::permission_denied); }

std::string system_error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace quarn
