#pragma once
// launcher.key: the file the game's folder gets before every start of the game, for the server's mod to read.

#include <string>

namespace quarn {

// The 21-character marker text written to launcher.key (a build setting).
std::string launcher_key_marker();

}  // namespace quarn
