#pragma once
// Helpers for the tests that run under wine: the process environment and temporary folders through Win32.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_removal.hpp"

namespace quarn::test {

// Sets a variable for the scope (removes it when value is null) and restores the old value afterwards.
// Takes UTF-16 so that a test can set text that is not valid Unicode.
class ScopedEnvW {
public:
    ScopedEnvW(const wchar_t* name, const wchar_t* value) : name_(name) {
        DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
        if (length > 0) {
            std::wstring old(length, L'\0');
            old.resize(GetEnvironmentVariableW(name, old.data(), length));
            old_ = old;
        }
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvW() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    ScopedEnvW(const ScopedEnvW&) = delete;
    ScopedEnvW& operator=(const ScopedEnvW&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// A fresh folder under the user's temporary folder, removed with everything in it on destruction.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1];
        DWORD length = GetTempPathW(MAX_PATH + 1, base);
        static unsigned counter = 0;
        for (;;) {
            path_ = std::filesystem::path(std::wstring(base, length)) /
                    (L"quarn-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
            if (CreateDirectoryW(path_.c_str(), nullptr)) return;
            if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::filesystem::filesystem_error(
                "cannot create a temporary folder", path_, std::error_code(static_cast<int>(GetLastError()),
                                                                           std::system_category()));
        }
    }
    // Through the launcher's own removal: a test may leave read-only files or paths too long for the standard one.
    ~TempFolder() { remove_tree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quarn::test
