#include "launcher/install/install_services.hpp"

#include <thread>

#include "lib/zip_extract.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"

namespace quarn {

namespace {

// Both pipes are drained at once while the process runs, so neither can fill up and stall the installer.
Result<InstallerOutcome> run_installer_process(const std::vector<std::string>& command) {
    ProcessLauncher launcher;
    launcher.program = path_from_text(command.front());  // UTF-8, not the system code page
    launcher.args.assign(command.begin() + 1, command.end());
    launcher.stdin_mode = StdinMode::null_device;
    launcher.stdout_mode = OutputMode::pipe;
    launcher.stderr_mode = OutputMode::pipe;
    // The launch waits for it: it must not run on after a launcher that was killed, beside the next launch's.
    launcher.ends_with_launcher = true;
    auto started = launcher.start();
    if (!started.process) return make_error(started.error);

    auto out = started.process->take_stdout();
    auto err = started.process->take_stderr();
    std::string standard_error;
    std::thread drain_stdout([&] {
        if (out) (void)read_to_end(*out);  // the installer's output is not used
    });
    if (err) standard_error = read_to_end(*err);
    drain_stdout.join();
    auto waited = started.process->wait();
    if (!waited.waited) return make_error(waited.error);
    return InstallerOutcome{waited.exit_code, std::move(standard_error)};
}

}  // namespace

InstallServices default_install_services() {
    InstallServices services;
    services.run_installer = run_installer_process;
    services.extract_zip = [](const std::filesystem::path& archive, const std::filesystem::path& folder) {
        return extract_zip_to(archive, folder);
    };
    services.platform = &host_game_platform();
    return services;
}

}  // namespace quarn
