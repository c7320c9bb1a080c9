/*
 * Tests the launcher's self-update command end to end, along with the helpers that turn an
 * installer run into an error text or a Windows command line. The fixture makes a fresh Ed25519
 * key for each test and signs a shell-script installer with sign_installer. It writes that
 * installer into the data folder's temp directory and starts an IPC client whose environment
 * carries the public key and a HOME inside the test folder. Every script appends its argument
 * count to a marker file, so the marker shows whether and how often an installer ran. The tests
 * for installer_run_error and windows_installer_command run nothing and only compare texts.
 */
#include "commands/self_update.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "data_env.hpp"
#include "ipc_client.hpp"
#include "platform/installer_command.hpp"
#include "platform/installer_signature.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A fresh Ed25519 key pair: the private key as PEM, the public key as 64 hex digits.
struct SigningKey {
    // Unencrypted PEM text (the null cipher passed to PEM_write_bio_PrivateKey), in the form
    // sign_installer is given.
    std::string private_pem;
    // The 32 raw public-key bytes, each as two lowercase hex digits, so always 64 characters; this
    // is the form the command reads from QUARN_UPDATE_PUBKEY.
    std::string public_hex;

    // Generates the key through an EVP keygen context, copies the private key out of a memory BIO
    // as PEM, then extracts the raw public key.
    SigningKey() {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        // BIO_get_mem_data points data at the BIO's own buffer and returns its length, so the
        // bytes must be copied before BIO_free releases it.
        long n = BIO_get_mem_data(bio, &data);
        private_pem.assign(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        unsigned char raw[32];
        // len is in/out: it passes the buffer size in and receives the key length back; Ed25519
        // public keys are 32 bytes.
        std::size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        // The {:02x} format pads each byte to two digits, so 0x0a becomes "0a" rather than "a".
        for (unsigned char b : raw) public_hex += fmt::format("{:02x}", b);
        EVP_PKEY_free(key);
    }
};

// Polls every 10 ms, up to 500 times (about five seconds), then reports whether the file exists.
// It is needed because the restarted copy runs after the application has already exited.
bool wait_for_file(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

struct SelfUpdate : ::testing::Test {
    test::DataEnv env;
    SigningKey key;
    // Each script run appends one line holding its argument count, so "0\n" means one run without
    // arguments.
    fs::path marker = env.dir / "installer-ran";
    fs::path restarted = env.dir / "restarted";
    fs::path installer = env.data() / "temp" / "QuarnLauncherSetup.sh";
    // The same file as installer, written with backslash separators as the page sends it; the
    // tests expect the command to resolve it to that file.
    std::string installer_text = env.data().string() + "\\temp\\QuarnLauncherSetup.sh";

    // Example: script("exit 3") yields a shebang line, the marker append, and "exit 3", so the
    // installer ends with status 3.
    std::string script(const std::string& last_line) const {
        return "#!/bin/sh\necho \"$#\" >> '" + marker.string() + "'\n" + last_line + "\n";
    }
    // A fatal assertion inside a helper returns only from the helper, so a failed signing leaves
    // the installer file unwritten.
    void write_signed(const std::string& payload, const std::string& pem) {
        auto signed_file = sign_installer(payload, pem);
        ASSERT_TRUE(signed_file);
        write_file(installer, *signed_file);
    }
    // HOME is redirected so that the lookup of an installed launcher searches only the test
    // folder's home.
    std::map<std::string, std::optional<std::string>> ipc_env(std::optional<std::string> pubkey) const {
        auto e = env.ipc_env();
        e["QUARN_UPDATE_PUBKEY"] = pubkey;
        e["HOME"] = (env.dir / "home").string();
        return e;
    }
};

TEST_F(SelfUpdate, ASignedInstallerRunsAndTheLauncherRestartsIntoTheInstalledCopy) {
    write_signed(script("exit 0"), key.private_pem);
    auto installed = env.dir / "home" / ".local" / "bin" / "quarn-launcher";
    write_file(installed, "#!/bin/sh\ntouch '" + restarted.string() + "'\n");
    // owner_all makes the fake installed launcher executable so the restart can start it.
    fs::permissions(installed, fs::perms::owner_all);

    test::IpcClient ipc(ipc_env(key.public_hex));
    // A null "ok" is the success answer; the call returns only after the installer has finished.
    EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", installer_text}})["ok"], nullptr);
    EXPECT_EQ(read_file(marker), "0\n");  // run once, without arguments
    // The exit comes from the application itself after the restart delay, with status 0.
    EXPECT_EQ(ipc.wait_exit(), 0);        // the application ends after the restart delay
    EXPECT_TRUE(wait_for_file(restarted));
    EXPECT_TRUE(fs::exists(installer));  // the downloaded file is kept
}

// Even with nothing to restart, the application waits out the restart delay and then exits with
// status 0.
TEST_F(SelfUpdate, WithoutAnInstalledCopyTheLauncherStillEnds) {
    write_signed(script("exit 0"), key.private_pem);
    test::IpcClient ipc(ipc_env(key.public_hex));
    // Taken before the call, so the measured span covers both the installer run and the delay.
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", installer_text}})["ok"], nullptr);
    EXPECT_EQ(ipc.wait_exit(), 0);
    // At least 800 ms must pass between the call and the exit.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(800));
}

// For each row, the command must answer with the verification error, the application must keep
// serving requests, and no script may have run.
TEST_F(SelfUpdate, NothingRunsUnlessTheSignatureHolds) {
    SigningKey other;
    std::string payload = script("exit 0");
    struct Row {
        const char* why;
        std::string file;
        std::optional<std::string> pubkey;
        std::string reason;
    };
    // Flips one bit (0x20) of byte 12 of a properly signed file, keeping its length, so only the
    // signature check can catch the change.
    std::string tampered = *sign_installer(payload, key.private_pem);
    tampered[12] = static_cast<char>(tampered[12] ^ 0x20);
    // Covers a missing signature, altered content, a foreign signing key, an empty configured key
    // and a key of 3 characters instead of 64 hex digits.
    const Row rows[] = {
        {"unsigned", payload, key.public_hex, "у файла нет подписи инсталлятора лаунчера"},
        {"tampered", tampered, key.public_hex, "подпись инсталлятора не совпадает: файл повреждён или подписан не ключом лаунчера"},
        {"another key", *sign_installer(payload, other.private_pem), key.public_hex,
         "подпись инсталлятора не совпадает: файл повреждён или подписан не ключом лаунчера"},
        // A build without a key tells the player, in the launcher's language, that it does not update.
        {"no key configured", *sign_installer(payload, key.private_pem), std::string(),
         "в этой сборке лаунчера нет ключа для проверки инсталлятора, поэтому обновления отключены"},
        {"malformed key", *sign_installer(payload, key.private_pem), std::string("abc"),
         "ключ проверки инсталлятора в этой сборке — не 64 шестнадцатеричные цифры"},
    };
    for (const auto& row : rows) {
        write_file(installer, row.file);
        // A fresh client per row, because the key is read from the environment the client is
        // started with.
        test::IpcClient ipc(ipc_env(row.pubkey));
        EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", installer_text}})["err"],
                  "Инсталлятор не прошёл проверку подлинности: " + row.reason)
            << row.why;
        // The version answer shows the application did not exit after the refusal.
        EXPECT_EQ(ipc.call("get_launcher_version")["ok"], "0.2.0") << row.why;  // still running
        EXPECT_FALSE(fs::exists(marker)) << row.why;
    }
}

TEST_F(SelfUpdate, InstallerFailuresAndMissingFiles) {
    test::IpcClient ipc(ipc_env(key.public_hex));
    // The error echoes the path exactly as it was sent, backslashes included.
    EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", installer_text}})["err"],
              "Инсталлятор не найден: " + installer_text);
    // A validly signed file outside the data folder is refused for its location, before any
    // signature check.
    auto outside = (env.dir / "setup.sh").string();
    write_file(outside, *sign_installer(script("exit 0"), key.private_pem));
    EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", outside}})["err"],
              "path outside the launcher folder: " + outside);
    // A folder in place of the installer cannot be read, which is no failed check: the system's own answer, not
    // the C++ library's
    fs::create_directories(env.data() / "temp" / "setup.d");
    // The same backslash form the page would send for a file inside temp.
    const std::string folder = env.data().string() + "\\temp\\setup.d";
    EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", folder}})["err"],
              "Не удалось прочитать инсталлятор: Is a directory");
    EXPECT_FALSE(fs::exists(marker));

    // A script that exits with 3 is reported as Some(3).
    write_signed(script("exit 3"), key.private_pem);
    EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", installer_text}})["err"],
              "Установка завершилась с ошибкой: Some(3)");
    // The script kills its own shell with SIGKILL, so there is no exit status and the text says
    // None.
    write_signed(script("kill -KILL $$"), key.private_pem);
    EXPECT_EQ(ipc.call("install_launcher_update", {{"installerPath", installer_text}})["err"],
              "Установка завершилась с ошибкой: None");
    // Exactly the two signed scripts ran, once each; none of the earlier refused calls reached a
    // script.
    EXPECT_EQ(read_file(marker), "0\n0\n");
    EXPECT_EQ(ipc.call("get_launcher_version")["ok"], "0.2.0");  // no restart after a failure
    // the verified copy that ran is gone again
    for (const auto& e : fs::directory_iterator(env.data() / "temp"))
        EXPECT_EQ(e.path().filename().string().rfind(".quarn-update-", 0), std::string::npos);
}

// HOME points at an empty temporary folder, so start_installed_launcher finds nothing and answers
// its error.
TEST(SelfUpdateRestart, NoInstalledLauncher) {
    test::TempDir home;
    test::ScopedEnv env("HOME", home.path().c_str());
    EXPECT_EQ(start_installed_launcher().error().text, "Не удалось найти установленный лаунчер");
}

// Each row sets exactly one field of an InstallerRun; installer_run_error must pick that field's
// text, and an exit code of 0 gives no error.
TEST(SelfUpdateTexts, EachWayAnInstallerRunFailsHasItsText) {
    // The % in the path shows that the unsafe-path text appends the path verbatim.
    const std::string path = R"(C:\d\temp\100%setup.exe)";
    InstallerRun unsafe;
    unsafe.unsafe_path = true;
    InstallerRun unreadable;
    unreadable.unreadable = "Конфликт совместного доступа.";
    InstallerRun refused;
    refused.refused = "no valid Authenticode signature";
    InstallerRun not_started;
    not_started.error = "Access is denied.";
    InstallerRun failed;
    failed.exit_code = 1603;
    InstallerRun succeeded;
    succeeded.exit_code = 0;
    const std::pair<InstallerRun, std::optional<std::string>> rows[] = {
        // a path cmd would read is a quoting problem, not a failed check
        {unsafe, "Путь к инсталлятору нельзя безопасно передать для запуска (в нём есть \" или %): " + path},
        // a file that cannot be opened was never checked
        {unreadable, "Не удалось прочитать инсталлятор: Конфликт совместного доступа."},
        {refused, "Инсталлятор не прошёл проверку подлинности: no valid Authenticode signature"},
        {not_started, "Access is denied."},
        {failed, "Установка завершилась с ошибкой: Some(1603)"},
        {succeeded, std::nullopt},
    };
    // value_or("none") labels the failing row, including the row that expects no text.
    for (const auto& [run, text] : rows) EXPECT_EQ(installer_run_error(run, path), text) << text.value_or("none");
}

// Files ending in .msi, in any letter case, go to msiexec with /i and /norestart. Every other file
// is started through cmd's start /wait with /S. The empty "" fills start's window-title slot, so
// the quoted path is taken as the program.
TEST(WindowsInstallerCommand, ChoosesTheRunnerByExtension) {
    struct Row {
        const char* path;
        const char* program;
        const char* arguments;
    };
    const Row rows[] = {
        {R"(C:\Users\me\AppData\Roaming\.quarn_launcher\temp\update.MSI)", "msiexec.exe",
         R"(/i "C:\Users\me\AppData\Roaming\.quarn_launcher\temp\update.MSI" /norestart)"},
        {R"(C:\d\temp\setup.exe)", "cmd.exe", R"(/c start /wait "" "C:\d\temp\setup.exe" /S)"},
        {R"(C:\d\temp\setup)", "cmd.exe", R"(/c start /wait "" "C:\d\temp\setup" /S)"},
        {R"(C:\d\temp\.msi)", "cmd.exe", R"(/c start /wait "" "C:\d\temp\.msi" /S)"},  // a dot only at the start
        {R"(C:\d.msi\temp\setup)", "cmd.exe", R"(/c start /wait "" "C:\d.msi\temp\setup" /S)"},
        {R"(C:\d\temp\a & b.exe)", "cmd.exe", R"(/c start /wait "" "C:\d\temp\a & b.exe" /S)"},
    };
    for (const auto& row : rows) {
        std::string error;
        auto command = windows_installer_command(row.path, error);
        ASSERT_TRUE(command) << row.path;
        EXPECT_EQ(command->program, row.program) << row.path;
        EXPECT_EQ(command->arguments, row.arguments) << row.path;
    }
    // Paths containing % or " get no command and a non-empty error, matching the unsafe_path case
    // above.
    for (const char* bad : {R"(C:\d\temp\100%.exe)", R"(C:\d\temp\a".exe)"}) {
        std::string error;
        EXPECT_FALSE(windows_installer_command(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace quarn
