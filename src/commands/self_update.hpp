#pragma once
// The launcher's self-update: run a downloaded installer that passes the genuine-installer check, wait for
// it, and on success restart into the installed copy.

#include <optional>
#include <string>

#include "lib/result.hpp"
#include "lib/shell.hpp"
#include "platform/installer.hpp"

namespace quarn {

// Refuses a path outside the data folder, answers "Инсталлятор не найден: PATH" when nothing is there and
// "Инсталлятор не прошёл проверку подлинности: REASON" when the file is not a genuine installer (nothing
// runs then). Waits for the installer; an exit code other than 0 answers
// "Установка завершилась с ошибкой: Some(CODE)" (None when a signal ended it). Exit code 0 starts the
// restart task and answers null at once.
Result<void> install_launcher_update(AppHandle app, std::string installer_path);

// The page's text for an installer run that did not succeed, none for exit code 0. A path that cannot be
// passed to the runner safely (`"` or `%` for cmd) has a text of its own, apart from a failed check.
std::optional<std::string> installer_run_error(const InstallerRun& run, const std::string& installer_path);

// Waits 800 ms, starts the installed launcher (ignoring failure) and ends the application with code 0.
void restart_into_installed_launcher(AppHandle app);

// Starts the first installed launcher found, detached and without arguments.
// "Не удалось найти установленный лаунчер" when there is none.
Result<void> start_installed_launcher();

}  // namespace quarn
