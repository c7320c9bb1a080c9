#pragma once

#include <string>

#include "lib/result.hpp"

namespace quarn {

// The data folder's path as text. Never fails and creates nothing.
Result<std::string> get_launcher_dir();

}  // namespace quarn
