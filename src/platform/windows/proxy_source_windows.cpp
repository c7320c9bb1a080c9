#include <windows.h>

#include <vector>

#include "platform/proxy_source.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

namespace {

constexpr const wchar_t* kInternetSettings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::optional<std::uint32_t> read_dword(HKEY key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD: a value of any other type (a "1" stored as text, a QWORD, binary) is not a number here.
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<std::string> read_string(HKEY key, const wchar_t* name) {
    // REG_EXPAND_SZ is taken as written, like REG_SZ: the value is a host list, not a path to expand.
    constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, kFlags, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        LSTATUS status = RegGetValueW(key, nullptr, name, kFlags, nullptr, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) continue;  // the value grew between the two calls
        if (status != ERROR_SUCCESS) return std::nullopt;
        std::wstring_view text(buffer.data(), size / sizeof(wchar_t));
        text = text.substr(0, text.find(L'\0'));  // the string ends at its first terminator
        return win::narrow(text);
    }
    return std::nullopt;
}

}  // namespace

ProxyRegistryValues read_proxy_registry() {
    ProxyRegistryValues values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    values.key_opened = true;
    values.proxy_enable = read_dword(key, L"ProxyEnable");
    values.proxy_server = read_string(key, L"ProxyServer");
    values.proxy_override = read_string(key, L"ProxyOverride");
    RegCloseKey(key);
    return values;
}

}  // namespace quarn
