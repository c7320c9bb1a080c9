/*
 * Converts between UTF-8 and UTF-16 by hand on top of the shared UTF-8 helpers, and turns Win32
 * error codes into text. widen never fails. narrow refuses an unpaired surrogate, while
 * narrow_lossy replaces it. system_message goes through narrow_lossy, so no system text is dropped
 * for a bad unit.
 */
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <cstdio>

#include "platform/utf8.hpp"

namespace quarn::win {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-16; an unpaired surrogate is replaced when `lossy`, else ends the conversion with none.
std::optional<std::string> decode_utf16(std::wstring_view in, bool lossy) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = static_cast<char16_t>(in[i]);
        // A high surrogate followed by a low one makes one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size()) {
            char32_t low = static_cast<char16_t>(in[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Reached by a high surrogate that is the last unit or is not followed by a low one, and
        // by a low surrogate with no high one before it.
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (!lossy) return std::nullopt;
            c = kReplacement;
        }
        append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        // Each maximal invalid sequence becomes one U+FFFD, as to_valid_utf8 makes it.
        char32_t c = decode_utf8_at(utf8, i, length).value_or(kReplacement);
        i += length;
        // Above 0xFFFF the code point is split into a pair. For example, 0x1F600 - 0x10000 =
        // 0xF600 gives 0xD800 + 0x3D and 0xDC00 + 0x200.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::optional<std::string> narrow(std::wstring_view utf16) { return decode_utf16(utf16, false); }

// The lossy decode has no path that answers none, so the dereference always finds a value.
std::string narrow_lossy(std::wstring_view utf16) { return *decode_utf16(utf16, true); }

std::string system_message(unsigned long code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // When FormatMessageW fails, the buffer stays null and the length is zero. The text is then
    // empty and the fallback below is used.
    std::wstring text(buffer ? buffer : L"", length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (!text.empty()) return narrow_lossy(text);
    // The system has no text for this code: the code itself, in the launcher's language.
    char fallback[96];
    // snprintf cuts the sentence to the 96-byte buffer instead of writing past it. The code
    // appears twice, in decimal and as eight hex digits.
    std::snprintf(fallback, sizeof fallback, "Неизвестная ошибка Windows с кодом %lu (0x%08lX).", code, code);
    return fallback;
}

}  // namespace quarn::win
