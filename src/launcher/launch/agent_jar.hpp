#pragma once
// The Java agent the game is started with. It ships beside the launcher as Tolm-2.6.3.jar and is copied once
// into the data folder as tolm/Tolm.jar, the path the game's command line names.

#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.hpp"
#include "lib/shell.hpp"

namespace quarn {

inline constexpr const char* kAgentSourceName = "Tolm-2.6.3.jar";

// <data folder>/tolm/Tolm.jar. Creates nothing.
std::filesystem::path agent_jar_path();

// Where the bundled jar is looked for, in order: the shell's resource folder, the executable's folder, the
// current folder (a folder that cannot be had is left out).
std::vector<std::filesystem::path> agent_source_candidates(const AppHandle& app);

// Answers the target at once when anything exists there (it is never compared or replaced). Otherwise copies the
// first existing candidate through a temporary file renamed into place, so a cut copy is never taken for the
// agent. Fails with "Failed to extract Tolm agent: {}" (the system's text) when that copy fails, later
// candidates untried, or "Tolm-2.6.3.jar not found. Reinstall the launcher (the agent should be bundled)." when
// no candidate exists. Blocking; the start-up hook calls it once and ignores the result, every launch calls it.
Result<std::filesystem::path> ensure_agent_jar(const AppHandle& app);

}  // namespace quarn
