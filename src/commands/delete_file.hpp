#pragma once
// Deleting one file of the data folder for the page.

#include <string>

#include "lib/result.hpp"

namespace quarn {

// Removes one file (a link as the link) inside the data folder. Null when nothing is there; a folder is
// refused with the system's text and left as it is.
Result<void> delete_file(std::string path);

}  // namespace quarn
