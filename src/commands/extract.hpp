#pragma once

#include <string>

#include "lib/result.hpp"

namespace quarn {

// Unpacks a pack archive from the data folder into instances/<id> (an unfinished instance folder is emptied
// first), restores a backup owed to the instance over it, and only then removes the archive and lets the
// instance count as installed, releasing the pack's lock. Answers the instance
// folder's path. "File not found: PATH" when the archive is not there; "Failed to extract ZIP: REASON" for
// every other failure, the restore's and the pack's lock's included: the archive then stays, the instance is
// not installed and the backup is still owed, so the next extraction does it all again.
Result<std::string> extract_zip(std::string zip_path, std::string instance_id);

}  // namespace quarn
