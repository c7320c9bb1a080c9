/*
 * Builds a Windows command line from a UTF-8 program and arguments. It quotes an argument only
 * when it must, and escapes backslashes and quotes only where a double quote or the closing quote
 * follows them.
 */
#include "platform/windows_command_line.hpp"

#include <cstddef>

namespace quarn {

namespace {

bool needs_quotes(const std::string& arg) {
    return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
}

void append_argument(std::string& line, const std::string& arg) {
    if (!needs_quotes(arg)) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them.
        if (c == '"') {
            // For example, one backslash before a quote becomes three: the backslash doubled, then
            // one that escapes the quote.
            line.append(backslashes * 2 + 1, '\\');
        } else {
            line.append(backslashes, '\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

}  // namespace

std::optional<std::string> windows_command_line(const std::string& program, const std::vector<std::string>& args) {
    // The string is built with an explicit length so that it holds the NUL; a plain literal would
    // end before it.
    if (program.find_first_of(std::string("\"\0", 2)) != std::string::npos) return std::nullopt;
    std::string line = "\"" + program + "\"";
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) return std::nullopt;
        line += ' ';
        append_argument(line, arg);
    }
    return line;
}

}  // namespace quarn
