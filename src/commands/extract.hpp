#pragma once

#include <string>

#include "lib/result.hpp"

namespace quarn {

// Unpacks a pack archive from the data folder into instances/<id> and removes the archive once every entry
// is out. Answers the instance folder's path. "File not found: PATH" when the archive is not there,
// "Failed to extract ZIP: REASON" for any failure while unpacking (the archive then stays).
Result<std::string> extract_zip(std::string zip_path, std::string instance_id);

}  // namespace quarn
