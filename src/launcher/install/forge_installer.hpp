#pragma once
// Forge's own installer: fetched from the Forge maven into installers_dir(), run with the launch's Java program
// in client-install mode against the cache folder, and read for the Forge version document (`version.json`
// inside the jar).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/install/game_platform.hpp"
#include "launcher/progress/progress_tracker.hpp"
#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kForgeExitedText = "Forge installer exited code {}\n{}";
inline constexpr const char* kInvalidForgeVersion = "Invalid Forge version: {}";
inline constexpr const char* kLauncherProfiles = R"({"profiles":{}})";

// Not empty, not "." or "..", no '\', '/', ':' or control character. A Forge version that fails it never
// reaches a path, an address or a process.
bool is_plain_version(std::string_view version);

std::filesystem::path forge_installer_path(const std::string& game_version, const std::string& forge_version);
std::string forge_installer_url(const std::string& game_version, const std::string& forge_version);

// "Forge installer exited code Some(1)\n<stderr as UTF-8, invalid bytes replaced>"; a process ended by a signal
// (no code) shows None.
std::string forge_exit_text(std::optional<int> exit_code, std::string_view stderr_bytes);

// The installer's command line: java -jar <jar> --installClient <cache folder in slash form>.
std::vector<std::string> forge_installer_command(const std::string& java_path, const std::filesystem::path& jar,
                                                 const GamePlatform& platform);

// What a finished installer run gave.
struct InstallerOutcome {
    std::optional<int> exit_code;  // none: ended by a signal
    std::string standard_error;
};

// Runs the command (program first) with standard input on the null device, both outputs piped and read to their
// ends at once, no console window; fails with the I/O text when it cannot start or be waited for.
using InstallerRunner = std::function<Result<InstallerOutcome>(const std::vector<std::string>& command)>;

// Step `step`: "active", "Запуск Forge установщика..." at the start of its range (indeterminate), the jar
// fetched when missing (a cached jar that fails check_zip_archive is removed and fetched once more),
// launcher_profiles.json written when missing, the installer run; on exit code 0 "done" and
// "Forge установщик завершён" at its end. Fails with the version test's text, the download's text, the runner's
// text, or forge_exit_text.
Result<void> run_forge_installer(ProgressTracker& tracker, const std::string& game_version,
                                 const std::string& forge_version, const std::string& java_path,
                                 LaunchStepIndex step, const GamePlatform& platform, const InstallerRunner& run);

// The JSON of the jar's top-level `version.json` (fetching the jar first when missing). Fails with the version
// test's text, the download's text, the zip reader's text, "specified file not found in archive", an I/O text
// or the JSON reader's text.
Result<json> read_forge_version_document(const std::string& game_version, const std::string& forge_version,
                                         ProgressTracker& tracker);

}  // namespace quarn
