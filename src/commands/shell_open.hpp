#pragma once
// Opening web addresses and folders through the shell's opener.

#include <string>

#include "lib/result.hpp"
#include "lib/shell.hpp"

namespace quarn {

// Only an address beginning with "http://" or "https://" (exact bytes) is opened; any other text answers
// null and opens nothing.
Result<void> open_external(AppHandle app, std::string url);

// Shows the instance folder itself (never its minecraft folder); null without opening when it is missing.
Result<void> open_instance_folder(AppHandle app, std::string instance_id);

// Creates the data folder when missing (ignoring failure) and shows it.
Result<void> open_launcher_folder(AppHandle app);

}  // namespace quarn
