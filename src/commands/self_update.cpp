#include "commands/self_update.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "lib/path_rules.hpp"
#include "lib/tasks.hpp"
#include "platform/installer.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallerMissing = "Инсталлятор не найден: {}";
constexpr const char* kNotGenuine = "Инсталлятор не прошёл проверку подлинности: {}";
constexpr const char* kInstallFailed = "Установка завершилась с ошибкой: {}";
constexpr const char* kNoInstalledLauncher = "Не удалось найти установленный лаунчер";
constexpr auto kRestartDelay = std::chrono::milliseconds(800);

// The exit code as an optional value: Some(1603), or None when a signal ended the process.
std::string optional_code_text(const std::optional<int>& code) {
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

}  // namespace

Result<void> install_launcher_update(AppHandle app, std::string installer_path) {
    auto installer = data_path_from_page(installer_path);
    if (!installer) return std::move(installer).error();
    std::error_code ec;
    if (!fs::exists(*installer, ec)) return make_error(fmt::format(kInstallerMissing, installer_path));

    auto run = run_installer(*installer);
    if (run.refused) return make_error(fmt::format(kNotGenuine, *run.refused));
    if (run.error) return make_error(*run.error);
    if (run.exit_code != 0) return make_error(fmt::format(kInstallFailed, optional_code_text(run.exit_code)));

    spawn_task([app] { restart_into_installed_launcher(app); });
    return {};
}

void restart_into_installed_launcher(AppHandle app) {
    std::this_thread::sleep_for(kRestartDelay);
    (void)start_installed_launcher();
    if (app) app->exit(0);
}

Result<void> start_installed_launcher() {
    for (const auto& candidate : installed_launcher_locations()) {
        std::error_code ec;
        if (!fs::exists(candidate, ec)) continue;
        auto started = start_with_launcher_handles(candidate);
        if (!started.process) return make_error(started.error);
        return {};  // dropping the handle leaves the new launcher running on its own
    }
    return make_error(kNoInstalledLauncher);
}

}  // namespace quarn
