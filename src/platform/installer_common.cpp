/*
 * Starts a program with all three standard streams inherited from the launcher and answers
 * ProcessLauncher's start outcome unchanged.
 */
#include "platform/installer.hpp"

namespace quarn {

StartOutcome start_with_launcher_handles(const std::filesystem::path& program) {
    ProcessLauncher launcher;
    launcher.program = program;
    launcher.stdin_mode = StdinMode::inherit;
    launcher.stdout_mode = OutputMode::inherit;
    launcher.stderr_mode = OutputMode::inherit;
    return launcher.start();
}

}  // namespace quarn
