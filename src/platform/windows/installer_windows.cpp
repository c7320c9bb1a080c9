#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>

#include "platform/environment.hpp"
#include "platform/installer.hpp"
#include "platform/installer_command.hpp"
#include "platform/path_text.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/installer_run.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/process_start.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

namespace {

constexpr const char* kProductFolder = "Quarn Launcher";
constexpr const char* kExecutable = "Quarn Launcher.exe";

std::string bad_signature_text(LONG status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return std::string("у файла нет действительной подписи Authenticode (") + code +
           "): " + win::system_message(static_cast<unsigned long>(status));
}

std::string wrong_publisher_text(const std::string& signer, const std::string& publisher) {
    return "файл подписан «" + signer + "», а не издателем лаунчера «" + publisher + "»";
}

// The subject name of the certificate that signed the file, from the state of a successful verification.
std::optional<std::string> signer_name(HANDLE state) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return std::nullopt;
    PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
    DWORD length = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length <= 1) return std::nullopt;
    std::wstring name(length, L'\0');
    CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
    name.resize(length - 1);
    return win::narrow_lossy(name);
}

// Authenticode: a signature that chains to a trusted root (revocation checked), made by the pinned publisher.
// `file` is the handle the caller holds, so what is checked is the file it keeps open.
std::optional<std::string> check_signature(const std::filesystem::path& installer, HANDLE file) {
    const std::string publisher = QUARN_WINDOWS_PUBLISHER;
    // Such a build updates nothing, signed or not: that, not the file's signature, is the reason.
    if (publisher.empty()) return kNoInstallerPublisherReason;
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = installer.c_str();
    file_info.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    std::optional<std::string> reason;
    if (status != ERROR_SUCCESS) {
        reason = bad_signature_text(status);
    } else {
        auto name = signer_name(data.hWVTStateData);
        if (!name || *name != publisher) reason = wrong_publisher_text(name.value_or(""), publisher);
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return reason;
}

// Opens the file to read, allowing others to read only: none when it opens, else the system's text (a file
// another program holds, a folder at the path). While `file` is held nobody can change or replace the file,
// so the bytes that run are the bytes checked.
std::optional<std::string> hold(const std::filesystem::path& installer, win::Handle& file) {
    file = win::Handle(CreateFileW(win::long_path(installer).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return win::system_message(GetLastError());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> verify_installer(const std::filesystem::path& installer) {
    win::Handle file;
    if (auto error = hold(installer, file)) return error;
    return check_signature(installer, file.get());
}

InstallerRun run_installer(const std::filesystem::path& installer) {
    win::Handle file;
    InstallerRun stopped;
    if (auto error = hold(installer, file)) {
        stopped.unreadable = std::move(error);
        return stopped;
    }
    if (auto reason = check_signature(installer, file.get())) {
        stopped.refused = std::move(reason);
        return stopped;
    }
    return win::run_installer_command(installer);  // `file` stays held until the installer has ended
}

InstallerRun win::run_installer_command(const std::filesystem::path& installer) {
    InstallerRun run;
    std::string error;
    auto command = windows_installer_command(path_to_text(installer), error);
    if (!command) {
        run.unsafe_path = true;
        return run;
    }
    // By absolute path: a cmd.exe or msiexec.exe beside the installer or on PATH must never be the one run.
    wchar_t system_dir[MAX_PATH];
    UINT length = GetSystemDirectoryW(system_dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        run.error = win::system_message(GetLastError());
        return run;
    }
    std::wstring application = std::wstring(system_dir, length) + L"\\" + win::widen(command->program);
    std::wstring command_line = L"\"" + application + L"\" " + win::widen(command->arguments);

    ProcessLauncher settings;
    settings.stdin_mode = StdinMode::inherit;
    settings.stdout_mode = OutputMode::inherit;
    settings.stderr_mode = OutputMode::inherit;
    auto started = win::start_process(application.c_str(), std::move(command_line), settings);
    if (!started.process) {
        run.error = started.error;
        return run;
    }
    auto outcome = started.process->wait();
    if (!outcome.waited) run.error = outcome.error;
    else run.exit_code = outcome.exit_code;
    return run;
}

std::vector<std::filesystem::path> installed_launcher_locations() {
    std::vector<std::filesystem::path> locations;
    if (auto local = env_text("LOCALAPPDATA"))
        locations.push_back(path_from_text(*local) / "Programs" / kProductFolder / kExecutable);
    // Fixed texts, as the installer writes them; not looked up from the system.
    locations.push_back(std::filesystem::path(L"C:\\Program Files") / kProductFolder / kExecutable);
    locations.push_back(std::filesystem::path(L"C:\\Program Files (x86)") / kProductFolder / kExecutable);
    return locations;
}

}  // namespace quarn
