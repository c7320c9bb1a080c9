#pragma once
// Opening web addresses and folders through the shell's opener, and deleting a file of the data folder.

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

// Removes one file (a link as the link) inside the data folder. Null when nothing is there; a folder is
// refused with the system's text and left as it is.
Result<void> delete_file(std::string path);

}  // namespace quarn
