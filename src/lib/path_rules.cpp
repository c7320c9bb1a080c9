#include "lib/path_rules.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "lib/data_dir.hpp"
#include "lib/id_folders.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace {

constexpr const char* kBadInstanceId = "invalid instance id: {}";
constexpr const char* kBadItemName = "invalid item name: {}";
constexpr const char* kOutsideDataDir = "path outside the launcher folder: {}";

// Components without the empty ones a trailing or doubled separator leaves and without ".", which names
// the same folder.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> out;
    for (const auto& part : path) {
        if (part.empty() || part == ".") continue;
        out.push_back(part);
    }
    return out;
}

// The path with links resolved in the part that exists; the rest is kept as text.
std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
    std::filesystem::path out;
    if (resolve_links(path, out)) return std::nullopt;
    return out;
}

}  // namespace

bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || has_control_character(name)) return false;
    // Windows drops a trailing dot or space from a name ("pack." opens "pack"), and a name of dots and spaces
    // only always ends in one of them ("." and ".." included).
    if (name.back() == '.' || name.back() == ' ') return false;
    return name.find_first_of("\\/:") == std::string_view::npos;
}

Result<void> check_instance_id(std::string_view id) {
    if (!is_plain_name(id)) return make_error(fmt::format(kBadInstanceId, id));
    const auto data = launcher_data_dir();
    for (std::string_view folder : kIdFolderNames)
        if (names_entry_under_another_name(data / folder, id)) return make_error(fmt::format(kBadInstanceId, id));
    return {};
}

Result<void> check_item_name(std::string_view name, const std::filesystem::path& folder) {
    if (!is_plain_name(name) || (!folder.empty() && names_entry_under_another_name(folder, name)))
        return make_error(fmt::format(kBadItemName, name));
    return {};
}

bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    for (const auto& part : path)
        if (part == "..") return false;
    auto inner = components(path);
    auto outer = components(folder);
    if (outer.empty() || inner.size() <= outer.size()) return false;
    for (std::size_t i = 0; i < outer.size(); ++i)
        if (!same_path_component(inner[i], outer[i])) return false;
    return true;
}

Result<std::filesystem::path> data_path_from_page(std::string_view text) {
    auto refused = [&] { return make_error(fmt::format(kOutsideDataDir, text)); };
    if (has_control_character(text)) return refused();
    auto path = path_from_text(text);
    auto folder = launcher_data_dir();
    if (!is_inside_folder(path, folder)) return refused();
    auto real_parent = resolved(path.parent_path());
    auto real_folder = resolved(folder);
    if (!real_parent || !real_folder || !is_inside_folder(*real_parent / path.filename(), *real_folder))
        return refused();
    return path;
}

bool path_exists(const std::filesystem::path& path) { return entry_status(path).exists(); }

}  // namespace quarn
