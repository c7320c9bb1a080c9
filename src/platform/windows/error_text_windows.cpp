/*
 * System-category codes are read as Win32 error numbers, given text by win::system_message; codes
 * of other categories keep their own message.
 */
#include "platform/error_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

std::error_code access_denied_error() { return {5 /* ERROR_ACCESS_DENIED */, std::system_category()}; }

bool is_disk_full(const std::error_code& ec) {
    // Either Win32 disk-full code counts; a code of another category counts when it equals
    // no_space_on_device.
    if (ec.category() == std::system_category()) return ec.value() == 112 /* ERROR_DISK_FULL */ || ec.value() == 39 /* ERROR_HANDLE_DISK_FULL */;
    return ec == std::errc::no_space_on_device;
}

std::string system_error_text(const std::error_code& ec) {
    if (ec.category() == std::system_category()) return win::system_message(static_cast<unsigned long>(ec.value()));
    return ec.message();
}

}  // namespace quarn
