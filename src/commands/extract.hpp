#pragma once

#include <string>

#include "lib/result.hpp"

namespace quarn {

// Unpacks a pack archive from the data folder into instances/<id> and removes the archive once every entry
// is out. Answers the instance folder's path. "File not found: PATH" when the archive is not there,
// "Failed to extract ZIP: REASON" for any failure while unpacking (the archive then stays, and the instance
// counts as not installed until an extraction of it completes). A backup left unrestored by an update that
// did not finish is restored before the answer (its failure is the system's text, the archive stays).
Result<std::string> extract_zip(std::string zip_path, std::string instance_id);

}  // namespace quarn
