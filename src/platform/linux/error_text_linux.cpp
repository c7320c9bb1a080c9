/*
 * Linux error helpers over errno values; is_disk_full matches ENOSPC only in the generic category,
 * so the same number in another category is not taken for a full disk.
 */
#include "platform/error_text.hpp"

#include <cerrno>

namespace quarn {

std::error_code access_denied_error() { return std::make_error_code(std::errc::permission_denied); }

bool is_disk_full(const std::error_code& ec) { return ec.value() == ENOSPC && ec.category() == std::generic_category(); }

std::string system_error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace quarn
