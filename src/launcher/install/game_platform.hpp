#pragma once
// The values of the game installation that depend on the operating system the game runs on. The core asks
// host_game_platform(); both sets of values are plain data so either can be tested anywhere.

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

struct GamePlatform {
    std::string_view natives_key;  // the key of a library's `natives` object naming our classifier
    char classpath_separator;      // between entries of "${classpath}" and "${classpath_separator}"
    bool slash_form_turns_backslashes;  // Windows paths reach the game's command line with '/' for '\'

    // A path's text as the game's command line carries it.
    std::string slash_form(std::string_view native_text) const;
    // Entries joined by the separator, no separator at either end.
    std::string join_classpath(const std::vector<std::string>& entries) const;
};

inline constexpr GamePlatform kWindowsGamePlatform{"windows", ';', true};
inline constexpr GamePlatform kLinuxGamePlatform{"linux", ':', false};

// The platform this build runs the game on.
const GamePlatform& host_game_platform();

}  // namespace quarn
