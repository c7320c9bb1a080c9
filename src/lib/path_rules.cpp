#include "lib/path_rules.hpp"

#include <vector>

#include <fmt/format.h>

#include "lib/data_dir.hpp"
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

}  // namespace

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("\\/:") == std::string_view::npos;
}

Result<void> check_instance_id(std::string_view id) {
    if (!is_plain_name(id)) return make_error(fmt::format(kBadInstanceId, id));
    return {};
}

Result<void> check_item_name(std::string_view name) {
    if (!is_plain_name(name)) return make_error(fmt::format(kBadItemName, name));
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
    auto path = path_from_text(text);
    if (!is_inside_folder(path, launcher_data_dir())) return make_error(fmt::format(kOutsideDataDir, text));
    return path;
}

}  // namespace quarn
