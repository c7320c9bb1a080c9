#include "commands/remote_config.hpp"

#include "launcher/install/downloads.hpp"

namespace quarn {

// The same GET, status rule and body reader as the game's documents.
Result<json> fetch_config(std::string url) { return fetch_json(url); }

}  // namespace quarn
