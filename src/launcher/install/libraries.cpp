/*
 * Resolves the library entries of a version document to files under the libraries folder and
 * downloads the missing ones. A Maven coordinate becomes a relative path, that path is checked for
 * '..' components, and the entry's downloads record supplies an optional SHA-1 and size.
 * download_libraries plans every entry in list order and queues missing jars in a bounded transfer
 * window. It then waits on them in the same order, reports progress every fifth entry, and fails
 * on the first entry that no candidate address serves.
 */
#include "launcher/install/libraries.hpp"

#include <map>
#include <set>

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/json_members.hpp"
#include "launcher/install/transfer_window.hpp"
#include "lib/server_addresses.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLibrariesProgress = "Библиотеки: {}/{}";

// At least one part always comes back: empty text gives one empty part, and "a::b" gives "a", "",
// "b", so indexes stay positional.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        auto at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// Every trailing slash is stripped, so joining with "/" gives exactly one: "base//" becomes
// "base".
std::string trimmed_base(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}


}  // namespace

std::optional<std::string> maven_path(std::string_view coordinate) {
    auto parts = split(coordinate, ':');
    // Fewer than three parts (group, artifact, version) cannot form a path.
    if (parts.size() < 3) return std::nullopt;
    std::string group(parts[0]);
    for (auto& c : group)
        if (c == '.') c = '/';
    std::string_view artifact = parts[1], version = parts[2];
    std::string_view classifier, extension = "jar";
    // A fourth part is classifier@extension, each optional: "natives-linux" sets only the
    // classifier, and "@zip" keeps no classifier with extension zip. Parts past the fourth are
    // ignored.
    if (parts.size() > 3) {
        auto pieces = split(parts[3], '@');
        if (!pieces[0].empty()) classifier = pieces[0];
        if (pieces.size() > 1 && !pieces[1].empty()) extension = pieces[1];
    }
    // For example, org.lwjgl:lwjgl:3.3.1:natives-linux gives
    // org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar.
    std::string file = fmt::format("{}-{}", artifact, version);
    if (!classifier.empty()) file += fmt::format("-{}", classifier);
    file += fmt::format(".{}", extension);
    return fmt::format("{}/{}/{}/{}", group, artifact, version, file);
}

std::optional<fs::path> library_file_path(const fs::path& libraries, std::string_view path) {
    // Empty and rooted text is rejected, and so is any '..' component, split on either slash kind.
    if (path.empty() || path.front() == '/' || path.front() == '\\') return std::nullopt;
    std::size_t from = 0;
    // `from <= size` lets a trailing separator yield one last empty component before the break.
    while (from <= path.size()) {
        auto at = path.find_first_of("/\\", from);
        auto component = path.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (component == "..") return std::nullopt;
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return libraries / fs::path(std::string(path));
}

std::string library_name(const json& entry) {
    const json* name = json_member(entry, "name");
    return name && name->is_string() ? name->get<std::string>() : std::string();
}

// Only a `rule` object whose `action` is the string "disallow" excludes an entry; a missing rule
// or any other action keeps it.
bool library_disallowed(const json& entry) {
    const json* rule = json_member(entry, "rule");
    if (!rule) return false;
    const json* action = json_member(*rule, "action");
    return action && action->is_string() && action->get_ref<const std::string&>() == "disallow";
}

// The candidates are tried in order: the entry's own `url` base when it is a string, then
// mojang_libraries_host(), then forge_maven_host().
std::vector<std::string> library_url_candidates(const json& entry, std::string_view maven_path) {
    std::vector<std::string> candidates;
    if (const json* url = json_member(entry, "url"); url && url->is_string())
        candidates.push_back(fmt::format("{}/{}", trimmed_base(url->get_ref<const std::string&>()), maven_path));
    candidates.push_back(fmt::format("{}/{}", trimmed_base(mojang_libraries_host()), maven_path));
    candidates.push_back(fmt::format("{}/{}", trimmed_base(forge_maven_host()), maven_path));
    return candidates;
}

FileCheck library_file_check(const json& entry, std::string_view maven_path, std::string_view classifier) {
    FileCheck check;
    const json* downloads = json_member(entry, "downloads");
    if (!downloads) return check;
    const json* record = nullptr;
    // With no classifier, downloads.artifact is read; with one, downloads.classifiers.<classifier>
    // is read.
    if (classifier.empty()) {
        record = json_member(*downloads, "artifact");
    } else if (const json* classifiers = json_member(*downloads, "classifiers")) {
        record = json_member(*classifiers, classifier);
    }
    if (!record || !record->is_object()) return check;
    // A record for another file says nothing about this one.
    if (const json* path = json_member(*record, "path"); path && path->is_string() && *path != maven_path) return check;
    // An empty SHA-1 counts as absent, so no download is verified against it.
    if (const json* sha1 = json_member(*record, "sha1"); sha1 && sha1->is_string() && !sha1->get_ref<const std::string&>().empty())
        check.sha1 = sha1->get<std::string>();
    check.size = json_size_member(*record, "size");
    return check;
}

// The first entry of each name is kept, with `a` taking precedence. Entries without a string name
// share the empty name, so only the first of them survives.
std::vector<json> merge_libraries_by_name(const std::vector<json>& a, const std::vector<json>& b) {
    std::vector<json> merged;
    std::set<std::string> seen;
    for (const auto* list : {&a, &b})
        for (const auto& entry : *list)
            if (seen.insert(library_name(entry)).second) merged.push_back(entry);
    return merged;
}

bool natives_filter(std::string_view os_key, const json& entry) {
    if (library_disallowed(entry)) return false;
    const json* natives = json_member(entry, "natives");
    return natives && natives->is_object() && natives->contains(os_key);
}

std::vector<json> document_libraries(const json& document) {
    const json* libraries = json_member(document, "libraries");
    if (!libraries || !libraries->is_array()) return {};
    return std::vector<json>(libraries->begin(), libraries->end());
}

Result<std::vector<fs::path>> download_libraries(const std::vector<json>& libraries, LaunchStepIndex step,
                                                 ProgressTracker& tracker) {
    tracker.set_status(step, StepStatus::active);
    const std::size_t total = libraries.empty() ? 1 : libraries.size();
    const fs::path folder = libraries_dir();

    // Every missing jar goes into the window at once; the results are then taken in list order. The launch
    // cannot go on without any of them and names the first entry of the list that failed: a failure drops what
    // comes after it, while earlier transfers run on until each has succeeded or failed.
    struct Planned {
        std::size_t position;
        std::string name;
        fs::path file;
        std::optional<std::size_t> ticket;  // none: the cache holds the jar
    };
    TransferWindow window(kTransfersInFlight, OnFailure::drop_later);
    std::vector<Planned> planned;
    std::map<fs::path, std::size_t> ticket_of_file;  // the same jar twice is fetched once
    std::optional<std::string> unresolvable;
    // The position counts every entry, skipped ones included, so it matches the list length used
    // as total.
    std::size_t position = 0;
    for (const auto& entry : libraries) {
        ++position;
        if (library_disallowed(entry)) continue;
        Planned plan{position, library_name(entry), {}, std::nullopt};
        auto relative = maven_path(plan.name);
        std::optional<fs::path> file = relative ? library_file_path(folder, *relative) : std::nullopt;
        if (!file) {
            // A coordinate without a path fails like a library that no candidate serves; nothing after it is
            // needed, but an earlier entry may still fail and come first.
            unresolvable = plan.name;
            break;
        }
        plan.file = *file;
        const FileCheck check = library_file_check(entry, *relative);
        // A file already queued by an earlier entry shares that entry's ticket. A cached usable
        // file gets no ticket and is not waited on.
        if (auto seen = ticket_of_file.find(*file); seen != ticket_of_file.end()) {
            plan.ticket = seen->second;
        } else if (!cached_file_usable(*file, check)) {
            plan.ticket = window.add(
                [candidates = library_url_candidates(entry, *relative), file = *file, check, &tracker] {
                    for (const auto& url : candidates)
                        if (download_to_file(url, file, tracker, check)) return true;
                    return false;
                },
                check.size);
            ticket_of_file.emplace(*file, *plan.ticket);
        }
        planned.push_back(std::move(plan));
    }

    std::vector<fs::path> paths;
    for (const auto& plan : planned) {
        // Nothing before this entry failed, so nothing of its own was dropped: any end but success is its own.
        if (plan.ticket && window.wait(*plan.ticket) != TransferEnd::succeeded)
            return make_error(fmt::format(kLibraryNotFound, plan.name));
        paths.push_back(plan.file);
        // Reports come at positions 5, 10, 15 and so on, and at the last: with 12 entries, at 5,
        // 10 and 12. A disallowed entry at such a position gets no report.
        if (plan.position % 5 == 0 || plan.position >= total) {
            tracker.report_step(step, fmt::format(kLibrariesProgress, plan.position, total), plan.position, total);
        }
    }
    // This is reached only when every planned entry before the unresolvable one succeeded, so an
    // earlier failure is named first.
    if (unresolvable) return make_error(fmt::format(kLibraryNotFound, *unresolvable));
    tracker.set_status(step, StepStatus::done);
    return paths;
}

}  // namespace quarn
