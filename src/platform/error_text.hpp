#pragma once
// The operating system's text for an error code, as UTF-8.

#include <string>
#include <system_error>

namespace quarn {

// On Windows the codes of std::system_category() are Win32 errors; their text is asked of the system in
// UTF-16, because the standard library's narrow text is in the ANSI code page (mojibake for a Russian
// system's messages). Every other code, and every code on Linux, gives the standard library's text.
std::string system_error_text(const std::error_code& ec);

// The system's own "access denied" (ERROR_ACCESS_DENIED on Windows, EACCES on Linux), for a refusal the
// launcher makes where the system would have refused too.
std::error_code access_denied_error();

// Whether the error says the disk (or the user's share of it) is full: ENOSPC; on Windows also ERROR_DISK_FULL
// and ERROR_HANDLE_DISK_FULL. Told by the code, whatever language the system's text is in.
bool is_disk_full(const std::error_code& ec);

}  // namespace quarn
