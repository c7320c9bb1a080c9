#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "platform/environment.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

std::optional<std::string> env_text(const char* name) {
    std::wstring wide_name = win::widen(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            // Zero is both "not set" and "set to the empty text"; only the error code tells them apart.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < buffer.size()) return win::narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(length);  // too small: length is the size needed, the terminator included
    }
}

std::optional<std::filesystem::path> user_profile_folder() {
    wchar_t* folder = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder);
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(hr) && folder != nullptr && folder[0] != L'\0') result = std::filesystem::path(folder);
    CoTaskMemFree(folder);  // owed by the caller on failure too
    return result;
}

std::optional<std::filesystem::path> executable_folder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        // A full buffer means the name was cut short; long paths can exceed MAX_PATH.
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace quarn
