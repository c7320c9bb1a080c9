#pragma once
// The Windows process start behind ProcessLauncher, for callers that must hand a program its command line
// as written (cmd reads its own syntax, not the C runtime's quoting).

#include <string>

#include "platform/process.hpp"

namespace quarn::win {

// Starts `application` (a full path, or null to take the program from the command line's first item, found
// as Windows searches for it) with the command line unchanged, and the folder and handles of `settings`.
StartOutcome start_process(const wchar_t* application, std::wstring command_line, const ProcessLauncher& settings);

}  // namespace quarn::win
