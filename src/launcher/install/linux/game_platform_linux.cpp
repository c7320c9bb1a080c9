/*
 * Answers kLinuxGamePlatform as the host's game platform on every call.
 */
#include "launcher/install/game_platform.hpp"

namespace quarn {

const GamePlatform& host_game_platform() { return kLinuxGamePlatform; }

}  // namespace quarn
