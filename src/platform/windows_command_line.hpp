#pragma once
// Windows hands a process one command-line string, which the child's C runtime splits back into arguments.
// This builds that string so that the child receives each argument as exactly one element, unchanged. A pure
// function on UTF-8 text, compiled on every platform so it is tested everywhere; the Windows process start
// converts its answer to UTF-16.

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The program always goes in double quotes (argv[0] is split without escapes, so no quote can be inside it).
// An argument is quoted when it is empty or holds a blank, tab, newline, vertical tab or double quote; inside
// quotes, a double quote is escaped with a backslash and the backslashes before it or before the closing quote
// are doubled. Answers none when the program holds a double quote or any text holds a NUL byte, which no
// command line can carry.
std::optional<std::string> windows_command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace quarn
