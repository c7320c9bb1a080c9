/*
 * Answers the data folder's path as text for the page.
 */
#include "commands/launcher_info.hpp"

#include "lib/data_dir.hpp"
#include "platform/path_text.hpp"

namespace quarn {

Result<std::string> get_launcher_dir() { return path_to_text(launcher_data_dir()); }

}  // namespace quarn
