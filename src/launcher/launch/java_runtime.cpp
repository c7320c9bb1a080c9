#include "launcher/launch/java_runtime.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "launcher/install/downloads.hpp"
#include "platform/sha1.hpp"
#include "launcher/install/transfer_window.hpp"
#include "lib/atomic_file.hpp"
#include "lib/data_dir.hpp"
#include "lib/path_rules.hpp"
#include "lib/server_addresses.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/java_runtime_layout.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReportEvery = 10;  // entries per progress report
constexpr const char* kMarkerName = ".quarn-runtime-complete";

const json* object_member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The entry's place below the runtime folder, one component per folder: without the empty components that a
// doubled or trailing '/' leaves and without ".", so every spelling of a place compares equal. (An entry path
// with ".." is refused before this.)
fs::path entry_place(const std::string& entry_path) {
    fs::path place;
    for (const auto& part : fs::path(entry_path))
        if (!part.empty() && part != ".") place /= part;
    return place;
}

// The file job of one manifest entry, or none when the entry is skipped by rule: a folder, no usable raw
// download address, or a path that is absolute or climbs out of the runtime folder.
std::optional<RuntimeFile> runtime_file_for(const std::string& entry_path, const json& entry) {
    auto type = object_member(entry, "type");
    if (type && *type == "directory") return std::nullopt;
    auto downloads = object_member(entry, "downloads");
    auto raw = downloads ? object_member(*downloads, "raw") : nullptr;
    if (!raw || !raw->is_object()) return std::nullopt;
    auto url = object_member(*raw, "url");
    if (!url || !url->is_string() || url->get_ref<const std::string&>().empty()) return std::nullopt;

    auto target = java_dir() / fs::path(entry_path);
    if (!is_inside_folder(target, java_dir())) return std::nullopt;

    RuntimeFile file;
    file.url = url->get<std::string>();
    file.target = java_dir() / entry_place(entry_path);
    if (auto sha1 = object_member(*raw, "sha1"); sha1 && sha1->is_string()) file.sha1 = sha1->get<std::string>();
    if (auto size = object_member(*raw, "size"); size && size->is_number_unsigned())
        file.size = size->get<std::uint64_t>();
    if (auto executable = object_member(entry, "executable"); executable && executable->is_boolean())
        file.executable = executable->get<bool>();
    return file;
}

// A `link` entry as a symbolic link, or none when the platform's runtime takes no links or the link or its
// target would lie outside the runtime folder (an absolute target included).
std::optional<RuntimeLink> runtime_link_for(const std::string& entry_path, const json& entry) {
    auto type = object_member(entry, "type");
    auto target = object_member(entry, "target");
    if (!type || *type != "link" || !target || !target->is_string() || !java_runtime_makes_links())
        return std::nullopt;
    RuntimeLink link{java_dir() / fs::path(entry_path), fs::path(target->get<std::string>())};
    if (link.target.empty() || link.target.has_root_path() || !is_inside_folder(link.path, java_dir()))
        return std::nullopt;
    if (!is_inside_folder((link.path.parent_path() / link.target).lexically_normal(), java_dir())) return std::nullopt;
    link.path = java_dir() / entry_place(entry_path);
    return link;
}

// Whether a folder on the way to the entry is a link the manifest makes: writing through it would land
// where that link points, which its own check never saw (a chain of them climbs out of the runtime).
bool below_a_manifest_link(const std::string& entry_path, const std::set<fs::path>& link_places) {
    fs::path prefix;
    for (const auto& part : entry_place(entry_path).parent_path()) {
        prefix /= part;
        if (link_places.count(prefix) != 0) return true;
    }
    return false;
}

// The places below the runtime folder that a link's target passes on its way (each component but the last),
// taken from the link's folder one component at a time, so each is seen before a ".." after it steps back
// (x/y/z/.. passes x/y/z, where a link may stand). None when the way climbs above the runtime folder.
std::optional<std::vector<fs::path>> places_on_the_way(const RuntimeLink& link) {
    std::vector<fs::path> way;  // the folders from the runtime folder down to where the walk stands
    for (const auto& part : link.path.parent_path().lexically_relative(java_dir()))
        if (!part.empty() && part != ".") way.push_back(part);
    const std::vector<fs::path> parts(link.target.begin(), link.target.end());
    std::vector<fs::path> out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == ".") continue;
        if (parts[i] == "..") {
            // Above the runtime folder nothing is ours to vouch for, whatever the walk comes back to.
            if (way.empty()) return std::nullopt;
            way.pop_back();
            continue;
        }
        way.push_back(parts[i]);
        fs::path place;
        for (const auto& folder : way) place /= folder;
        out.push_back(std::move(place));
    }
    return out;
}

// One entry's work, answering whether its file or link is in place; none for an entry skipped by rule.
std::optional<std::function<bool()>> runtime_job_for(const std::string& entry_path, const json& entry,
                                                     const std::set<fs::path>& link_places,
                                                     ProgressTracker& tracker) {
    if (below_a_manifest_link(entry_path, link_places)) return std::nullopt;
    if (auto link = runtime_link_for(entry_path, entry)) {
        // Through a link the manifest makes, the target resolves where its text was never checked (x/y/z -> ..
        // turns x/y/z/../../outside into a way out), whether that link comes before or after this one; so does
        // a way that leaves the runtime folder and comes back (../java/x/y/z/...). Neither is made, and the
        // runtime stays unfinished.
        auto way = places_on_the_way(*link);
        bool through_a_link =
            !way || std::any_of(way->begin(), way->end(), [&](const fs::path& p) { return link_places.count(p); });
        return [link = std::move(*link), through_a_link] { return !through_a_link && make_runtime_link(link); };
    }
    if (auto file = runtime_file_for(entry_path, entry))
        return [file = std::move(*file), &tracker] { return download_if_changed_task(file, tracker); };
    return std::nullopt;
}

}  // namespace

fs::path java_dir() { return launcher_data_dir() / "java"; }
fs::path java_exe_path() { return java_dir() / java_program_in_runtime(); }
fs::path java_ready_marker() { return java_dir() / kMarkerName; }
std::string java_runtime_manifest_url() { return mojang_meta_host() + java_runtime_manifest_path(); }

bool java_runtime_ready() { return path_exists(java_exe_path()) && path_exists(java_ready_marker()); }

bool file_sha1_matches(const fs::path& path, const std::string& expected) {
    if (expected.empty()) return true;
    auto actual = file_sha1_hex(path);
    return actual && *actual == expected;
}

bool passes_through_link(const fs::path& path) {
    const fs::path folder = java_dir();
    fs::path walked = folder;
    auto rest = path.lexically_relative(folder).parent_path();
    for (const auto& part : rest) {
        if (part == "." || part.empty()) continue;
        if (part == "..") return true;  // not below the runtime folder at all
        walked /= part;
        if (own_entry_status(walked).type == fs::file_type::symlink) return true;
    }
    return false;
}

bool make_runtime_link(const RuntimeLink& link) {
    if (passes_through_link(link.path)) return false;
    auto way = places_on_the_way(link);
    if (!way) return false;
    for (const auto& place : *way)
        if (own_entry_status(java_dir() / place).type == fs::file_type::symlink) return false;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link.path, ec)) && fs::read_symlink(link.path, ec) == link.target && !ec)
        return true;
    // Whatever stands in its place (a file, an older link) goes; a folder with contents stays and fails the link.
    fs::remove(link.path, ec);
    create_folders(link.path.parent_path());
    fs::create_symlink(link.target, link.path, ec);
    return !ec;
}

bool download_if_changed_task(const RuntimeFile& file, ProgressTracker& tracker) {
    if (passes_through_link(file.target)) return false;
    bool present = path_exists(file.target);
    if (!present || !file_sha1_matches(file.target, file.sha1)) {
        // A file that cannot be removed would be taken as cached without a check.
        if (present && remove_file(file.target)) return false;
        FileCheck check;
        if (!file.sha1.empty()) check.sha1 = file.sha1;
        check.size = file.size;
        if (!download_to_file(file.url, file.target, tracker, check)) return false;
    }
    return !file.executable || !make_runnable(file.target);
}

std::optional<fs::path> provision_java_runtime(ProgressTracker& tracker, LaunchStepIndex step) {
    auto manifest = fetch_json(java_runtime_manifest_url());
    if (!manifest) return std::nullopt;
    auto files = object_member(*manifest, "files");
    if (!files || !files->is_object()) return std::nullopt;

    // The document's objects hold their keys in byte order, the order the entries are walked in.
    std::vector<std::pair<std::string, const json*>> entries;
    for (auto it = files->begin(); it != files->end(); ++it) entries.emplace_back(it.key(), &it.value());
    std::set<fs::path> link_places;
    for (const auto& [path, entry] : entries)
        if (auto type = object_member(*entry, "type"); type && *type == "link") link_places.insert(entry_place(path));

    // Whatever this run leaves, the runtime is ready again only once it has completed.
    remove_file(java_ready_marker());

    tracker.set_status(step, StepStatus::active);
    tracker.emit(kJavaDownloadMessage, kLaunchSteps[step].from, true);

    // Each report comes once every entry of its ten has ended; the transfers themselves overlap.
    TransferWindow window;
    std::vector<std::function<bool()>> jobs(entries.size());
    std::vector<std::optional<std::size_t>> tickets(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto job = runtime_job_for(entries[i].first, *entries[i].second, link_places, tracker);
        if (!job) continue;
        jobs[i] = std::move(*job);
        tickets[i] = window.add(jobs[i]);
    }
    std::vector<std::size_t> failed;
    for (std::size_t done = 1; done <= entries.size(); ++done) {
        if (const auto& ticket = tickets[done - 1]; ticket && window.wait(*ticket) != TransferEnd::succeeded) failed.push_back(done - 1);
        if (done % kReportEvery == 0 || done == entries.size())
            tracker.emit_in_step(step, kJavaDownloadMessage, done, entries.size());
    }

    // One dropped transfer should not leave the runtime unfinished until the next launch: try it once more.
    std::vector<std::size_t> again;
    for (std::size_t i : failed) again.push_back(window.add(jobs[i]));
    bool complete = true;
    for (std::size_t ticket : again)
        if (window.wait(ticket) != TransferEnd::succeeded) complete = false;

    if (!path_exists(java_exe_path())) return std::nullopt;
    // Without the marker the next launch provisions again and fetches what is still missing.
    if (complete) (void)write_file_atomically(java_ready_marker(), java_runtime_manifest_path());
    tracker.set_status(step, StepStatus::done);
    return java_exe_path();
}

}  // namespace quarn
