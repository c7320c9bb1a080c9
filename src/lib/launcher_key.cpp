/*
 * Gives the launcher.key marker text fixed at build time by QUARN_LAUNCHER_KEY_MARKER.
 */
#include "lib/launcher_key.hpp"

namespace quarn {

std::string launcher_key_marker() { return QUARN_LAUNCHER_KEY_MARKER; }

}  // namespace quarn
