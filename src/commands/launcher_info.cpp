#include "commands/launcher_info.hpp"

#include "lib/data_dir.hpp"

namespace quarn {

Result<std::string> get_launcher_dir() { return launcher_data_dir().string(); }

}  // namespace quarn
