#include "launcher/launch/agent_jar.hpp"

#include <fmt/format.h>

#include <atomic>
#include <random>
#include <system_error>

#include "lib/data_dir.hpp"
#include "platform/file_copy.hpp"
#include "platform/environment.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCopyFailedText = "Failed to extract Tolm agent: {}";
constexpr const char* kNotFoundText = "{} not found. Reinstall the launcher (the agent should be bundled).";

bool has_metadata(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    return !ec;
}

// A name of its own per call: the start-up hook and a launch may copy at the same time.
fs::path temporary_beside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return target.parent_path() / fmt::format(".{}.{:08x}{}.part", target.filename().string(), random(), counter++);
}

Result<void> copy_through_temporary(const fs::path& source, const fs::path& target) {
    auto temporary = temporary_beside(target);
    // The system's own copy errors: a full disk reads as such, not as a generic input/output error.
    std::error_code ec = copy_file_replacing(source, temporary);
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return make_error(fmt::format(kCopyFailedText, ec.message()));
    }
    return {};
}

}  // namespace

fs::path agent_jar_path() { return launcher_data_dir() / "tolm" / "Tolm.jar"; }

std::vector<fs::path> agent_source_candidates(const AppHandle& app) {
    std::vector<fs::path> candidates;
    if (app) {
        auto resources = app->resource_dir();
        if (!resources.empty()) candidates.push_back(resources / kAgentSourceName);
    }
    if (auto folder = executable_folder(); folder && !folder->empty()) candidates.push_back(*folder / kAgentSourceName);
    std::error_code ec;
    auto current = fs::current_path(ec);
    if (!ec) candidates.push_back(current / kAgentSourceName);
    return candidates;
}

Result<fs::path> ensure_agent_jar(const AppHandle& app) {
    auto target = agent_jar_path();
    if (has_metadata(target)) return target;

    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);

    for (const auto& candidate : agent_source_candidates(app)) {
        if (!has_metadata(candidate)) continue;
        auto copied = copy_through_temporary(candidate, target);
        if (!copied) return copied.error();
        return target;
    }
    return make_error(fmt::format(kNotFoundText, kAgentSourceName));
}

}  // namespace quarn
