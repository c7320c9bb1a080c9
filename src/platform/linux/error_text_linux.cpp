#include "platform/error_text.hpp"

namespace quarn {

std::string system_error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace quarn
