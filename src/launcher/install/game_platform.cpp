/*
 * Turns path text and classpath entries into the form the game's command line takes on a given
 * platform.
 */
#include "launcher/install/game_platform.hpp"

namespace quarn {

std::string GamePlatform::slash_form(std::string_view native_text) const {
    std::string text(native_text);
    if (slash_form_turns_backslashes)
        for (auto& c : text)
            if (c == '\\') c = '/';
    return text;
}

std::string GamePlatform::join_classpath(const std::vector<std::string>& entries) const {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A separator goes before every entry but the first, so an empty list gives empty text.
        if (i) out.push_back(classpath_separator);
        out += entries[i];
    }
    return out;
}

}  // namespace quarn
