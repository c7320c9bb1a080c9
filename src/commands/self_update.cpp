/*
 * Runs a downloaded installer from the data folder and, when it succeeds, restarts into the
 * installed launcher. install_launcher_update checks the path, waits for run_installer, and turns
 * its outcome into page text through installer_run_error. On success it hands
 * restart_into_installed_launcher to a background task, so the command answers first. The restart
 * sleeps, starts the first installed copy found and then exits the application.
 */
#include "commands/self_update.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "lib/path_rules.hpp"
#include "lib/tasks.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallerMissing = "Инсталлятор не найден: {}";
constexpr const char* kUnreadable = "Не удалось прочитать инсталлятор: {}";
constexpr const char* kNotGenuine = "Инсталлятор не прошёл проверку подлинности: {}";
constexpr const char* kUnsafePath = "Путь к инсталлятору нельзя безопасно передать для запуска (в нём есть \" или %): {}";
constexpr const char* kInstallFailed = "Установка завершилась с ошибкой: {}";
constexpr const char* kNoInstalledLauncher = "Не удалось найти установленный лаунчер";
constexpr auto kRestartDelay = std::chrono::milliseconds(800);

// The exit code as an optional value: Some(1603), or None when a signal ended the process.
std::string optional_code_text(const std::optional<int>& code) {
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

}  // namespace

// The checks are ordered: an unsafe path outranks an unreadable file, then a failed genuineness
// check, then a runner error, then the exit code. An absent exit code also compares unequal to 0,
// so a run that a signal ended counts as failed.
std::optional<std::string> installer_run_error(const InstallerRun& run, const std::string& installer_path) {
    if (run.unsafe_path) return fmt::format(kUnsafePath, installer_path);
    if (run.unreadable) return fmt::format(kUnreadable, *run.unreadable);
    if (run.refused) return fmt::format(kNotGenuine, *run.refused);
    if (run.error) return *run.error;
    if (run.exit_code != 0) return fmt::format(kInstallFailed, optional_code_text(run.exit_code));
    return std::nullopt;
}

Result<void> install_launcher_update(AppHandle app, std::string installer_path) {
    auto installer = data_path_from_page(installer_path);
    if (!installer) return std::move(installer).error();
    if (!path_exists(*installer)) return make_error(fmt::format(kInstallerMissing, installer_path));

    if (auto error = installer_run_error(run_installer(*installer), installer_path)) return make_error(*error);

    // The task runs apart from this call; app is captured by value, so the restart can end the
    // application after the page has its null answer.
    spawn_task([app] { restart_into_installed_launcher(app); });
    return {};
}

void restart_into_installed_launcher(AppHandle app) {
    std::this_thread::sleep_for(kRestartDelay);
    (void)start_installed_launcher();
    if (app) app->exit(0);
}

Result<void> start_installed_launcher() {
    // Locations are tried in the order installed_launcher_locations gives them. Only the first one
    // that exists is started, and a failure to start it is returned without trying the rest.
    for (const auto& candidate : installed_launcher_locations()) {
        if (!path_exists(candidate)) continue;
        auto started = start_with_launcher_handles(candidate);
        if (!started.process) return make_error(started.error);
        return {};  // dropping the handle leaves the new launcher running on its own
    }
    return make_error(kNoInstalledLauncher);
}

}  // namespace quarn
