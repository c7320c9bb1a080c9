/*
 * Makes sure the bundled agent jar is present at its fixed place in the launcher's data folder.
 * ensure_agent_jar returns at once when that path exists. Otherwise it makes the folder, walks
 * agent_source_candidates in order and copies the first candidate that exists through a PartFile.
 * The two helper lambdas turn stream errors and part-file errors into the single extraction
 * failure text.
 */
#include "launcher/launch/agent_jar.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "lib/data_dir.hpp"
#include "lib/os_error.hpp"
#include "lib/part_file.hpp"
#include "lib/path_rules.hpp"
#include "platform/environment.hpp"
#include "platform/file_system.hpp"
#include "platform/input_file_stream.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCopyFailedText = "Failed to extract Tolm agent: {}";
constexpr const char* kNotFoundText = "{} not found. Reinstall the launcher (the agent should be bundled).";

// The start-up hook and a launch may copy at the same time: each PartFile has a name of its own, and one that
// fails removes what it wrote.
Result<void> copy_through_temporary(const fs::path& source, const fs::path& target) {
    auto failed = [](std::error_code ec) { return make_error(fmt::format(kCopyFailedText, os_error_text(ec))); };
    // When the stream failed without setting errno, EIO is reported instead, so the message never
    // carries a code that means no error.
    auto read_error = [] { return std::error_code(errno ? errno : EIO, std::generic_category()); };
    InputFileStream in(source);
    if (!in) return failed(read_error());
    PartFile part(target);
    if (auto ec = part.open()) return failed(ec);
    std::vector<char> buffer(1 << 16);
    while (in) {
        // Cleared before each read so that read_error describes this read's failure and not a
        // leftover errno from earlier calls.
        errno = 0;
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // A short final read only sets end-of-file, so its gcount bytes are still written below;
        // only read_failed stops the copy.
        if (in.read_failed()) return failed(read_error());
        if (auto ec = part.write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount()))))
            return failed(ec);
    }
    // Until this commit the target name is untouched, so any earlier return leaves the target as
    // it was and a later call tries again.
    if (auto ec = part.commit(false)) return failed(ec);
    return {};
}

}  // namespace

fs::path agent_jar_path() { return launcher_data_dir() / "tolm" / "Tolm.jar"; }

std::vector<fs::path> agent_source_candidates(const AppHandle& app) {
    std::vector<fs::path> candidates;
    if (app) {
        auto resources = app->resource_dir();
        // An empty resource folder is skipped because an empty path joined with the name gives the
        // bare relative name, which would resolve against the current folder.
        if (!resources.empty()) candidates.push_back(resources / kAgentSourceName);
    }
    if (auto folder = executable_folder(); folder && !folder->empty()) candidates.push_back(*folder / kAgentSourceName);
    std::error_code ec;
    auto current = fs::current_path(ec);
    // The error_code overload turns a missing current folder into a skipped candidate instead of
    // an exception.
    if (!ec) candidates.push_back(current / kAgentSourceName);
    return candidates;
}

Result<fs::path> ensure_agent_jar(const AppHandle& app) {
    auto target = agent_jar_path();
    if (path_exists(target)) return target;

    // On a first run the tolm subfolder may not exist yet, so it is made before any candidate is
    // copied into it.
    create_folders(target.parent_path());

    for (const auto& candidate : agent_source_candidates(app)) {
        if (!path_exists(candidate)) continue;
        auto copied = copy_through_temporary(candidate, target);
        if (!copied) return copied.error();
        return target;
    }
    return make_error(fmt::format(kNotFoundText, kAgentSourceName));
}

}  // namespace quarn
