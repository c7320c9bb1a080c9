#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/file_system.hpp"
#include "platform/opener.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

namespace {

// The shell's execute call. NOASYNC: the request is handed over before this returns (the launcher may end
// right after); FLAG_NO_UI: a failure comes back as an error code, not as a message box.
std::optional<std::string> shell_execute(const std::wstring& target, const wchar_t* verb, const wchar_t* klass) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (klass ? SEE_MASK_CLASSNAME : 0);
    info.lpVerb = verb;
    info.lpFile = target.c_str();
    info.lpClass = klass;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return std::nullopt;
    return win::system_message(GetLastError());
}

// The shell's calls are COM calls; a thread that already chose another apartment keeps it.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

class ShellOpener final : public Opener {
public:
    std::optional<std::string> open_url(const std::string& url) override {
        ComScope com;
        return shell_execute(win::widen(url), nullptr, nullptr);
    }

    std::optional<std::string> show_folder(const std::filesystem::path& folder) override {
        ComScope com;
        // Links are followed: a folder reached through one is shown like the folder itself.
        if (!entry_status(folder).is_folder()) return shell_execute(folder.native(), nullptr, nullptr);
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        if (ec) absolute = folder;
        // The folder as the one item to show: the file manager opens it with its contents in view.
        if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(absolute.c_str())) {
            PCUITEMID_CHILD items[] = {reinterpret_cast<PCUITEMID_CHILD>(item)};
            HRESULT hr = SHOpenFolderAndSelectItems(item, 1, items, 0);
            ILFree(item);
            if (SUCCEEDED(hr)) return std::nullopt;
        }
        return shell_execute(absolute.native(), L"explore", L"folder");
    }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() { return std::make_unique<ShellOpener>(); }

}  // namespace quarn
