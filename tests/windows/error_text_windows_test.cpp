#include "platform/error_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "lib/os_error.hpp"
#include "platform/utf8.hpp"

namespace quarn {
namespace {

// The test driver runs this program the way a Russian player's Windows runs the launcher: Russian messages,
// ANSI code page 1251. The standard library's narrow text would be 1251 bytes there, not UTF-8.
TEST(ErrorTextWindows, SystemErrorsAreTheSystemsTextInUtf8) {
    const bool russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        std::string text = os_error_text(std::error_code(static_cast<int>(code), std::system_category()));
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_TRUE(is_valid_utf8(text)) << code << ": " << text;
        EXPECT_NE(text.back(), '\n') << code;
        if (russian) {
            EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                << code << " is not in the user's language: " << text;
        }
    }
    // A code the system has no text for gives the code, in the launcher's language, not English "Unknown error".
    const DWORD unknown = 0x20001234;  // the customer bit: no system text
    EXPECT_EQ(os_error_text(std::error_code(static_cast<int>(unknown), std::system_category())),
              "Неизвестная ошибка Windows с кодом 536875572 (0x20001234).");
    // Codes of other categories keep the standard library's text.
    EXPECT_EQ(os_error_text(std::make_error_code(std::errc::no_such_file_or_directory)),
              std::make_error_code(std::errc::no_such_file_or_directory).message());
}

}  // namespace
}  // namespace quarn
