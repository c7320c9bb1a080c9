#pragma once
// Text at the Win32 boundary: the API speaks UTF-16, the rest of the launcher UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace quarn::win {

// UTF-8 to UTF-16; each invalid byte sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8, or none when the text holds an unpaired surrogate (it is not valid Unicode).
std::optional<std::string> narrow(std::wstring_view utf16);

// UTF-16 to UTF-8 with each unpaired surrogate replaced by U+FFFD: for paths and messages shown as text.
std::string narrow_lossy(std::wstring_view utf16);

// The system's message for a Win32 error code, without the trailing line end; for a code the system has no
// text for, a Russian sentence that gives the code.
std::string system_message(unsigned long code);

}  // namespace quarn::win
