#include "launcher/install/forge_installer.hpp"

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/downloads.hpp"
#include "launcher/install/json_members.hpp"
#include "launcher/install/zip_entry.hpp"
#include "lib/atomic_file.hpp"
#include "lib/path_rules.hpp"
#include "lib/server_addresses.hpp"
#include "platform/file_removal.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStartingInstaller = "Запуск Forge установщика...";
constexpr const char* kInstallerDone = "Forge установщик завершён";
constexpr const char* kVersionEntry = "version.json";

enum class CachedJar { check, trust };

// The installer jar in the cache, fetched when missing; fails before any path is built for a version that is
// not plain. With `check`, a cached jar that is not whole (a cut download, a flipped byte) is removed and
// fetched again: left in place it would fail every later launch. A fresh copy is used as it came.
Result<fs::path> ensure_installer_jar(const std::string& game_version, const std::string& forge_version,
                                      ProgressTracker& tracker, CachedJar cached) {
    if (!is_plain_version(forge_version)) return make_error(fmt::format(kInvalidForgeVersion, forge_version));
    fs::path jar = forge_installer_path(game_version, forge_version);
    ensure_dir(installers_dir());
    if (cached == CachedJar::check && path_exists(jar) && !check_zip_archive(jar)) remove_file(jar);
    if (!path_exists(jar)) {
        auto fetched = download_to_file(forge_installer_url(game_version, forge_version), jar, tracker);
        if (!fetched) return fetched.error();
    }
    return jar;
}

}  // namespace

// The instance-id rule: the version becomes one component of a file name and of an address.
bool is_plain_version(std::string_view version) { return is_plain_name(version); }

fs::path forge_installer_path(const std::string& game_version, const std::string& forge_version) {
    return installers_dir() / fmt::format("{}-{}-installer.jar", game_version, forge_version);
}

std::string forge_installer_url(const std::string& game_version, const std::string& forge_version) {
    return fmt::format("{}/net/minecraftforge/forge/{}-{}/forge-{}-{}-installer.jar", forge_maven_host(), game_version,
                       forge_version, game_version, forge_version);
}

std::string forge_exit_text(std::optional<int> exit_code, std::string_view stderr_bytes) {
    const std::string code = exit_code ? fmt::format("Some({})", *exit_code) : std::string("None");
    return fmt::format(kForgeExitedText, code, to_valid_utf8(stderr_bytes));
}

std::vector<std::string> forge_installer_command(const std::string& java_path, const fs::path& jar,
                                                 const GamePlatform& platform) {
    return {java_path, "-jar", path_to_text(jar), "--installClient", platform.slash_form(path_to_text(cache_dir()))};
}

Result<void> run_forge_installer(ProgressTracker& tracker, const std::string& game_version,
                                 const std::string& forge_version, const std::string& java_path,
                                 LaunchStepIndex step, const GamePlatform& platform, const InstallerRunner& run) {
    tracker.set_status(step, StepStatus::active);
    tracker.emit(kStartingInstaller, kLaunchSteps[step].from, true);
    auto jar = ensure_installer_jar(game_version, forge_version, tracker, CachedJar::check);
    if (!jar) return jar.error();

    const fs::path profiles = cache_dir() / "launcher_profiles.json";
    if (!path_exists(profiles)) (void)write_file_atomically(profiles, kLauncherProfiles);

    auto outcome = run(forge_installer_command(java_path, *jar, platform));
    if (!outcome) return outcome.error();
    if (outcome->exit_code != 0) return make_error(forge_exit_text(outcome->exit_code, outcome->standard_error));
    tracker.set_status(step, StepStatus::done);
    tracker.emit(kInstallerDone, kLaunchSteps[step].to);
    return {};
}

Result<json> read_forge_version_document(const std::string& game_version, const std::string& forge_version,
                                         ProgressTracker& tracker) {
    // The installer run of the same launch has checked the cached jar or fetched a fresh one: a second
    // check here could fetch it a second time.
    auto jar = ensure_installer_jar(game_version, forge_version, tracker, CachedJar::trust);
    if (!jar) return jar.error();
    auto text = read_zip_entry_text(*jar, kVersionEntry);
    if (!text) return text.error();
    return parse_json_text(*text);
}

}  // namespace quarn
