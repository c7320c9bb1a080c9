/*
 * Reads the game and Forge versions from an instance's pack file. Each starts at its default in
 * PackVersions and is overwritten only by a matching component.
 */
#include "launcher/launch/instance_pack.hpp"

#include <iterator>

#include "lib/json_text.hpp"
#include "platform/input_file_stream.hpp"
#include "platform/utf8.hpp"

namespace quarn {

PackVersions read_pack_versions_text(std::string_view document) {
    PackVersions versions;
    // Text that is not valid UTF-8 is turned away before parsing and yields the defaults.
    if (!is_valid_utf8(document)) return versions;
    auto parsed = parse_json_text(document);
    if (!parsed || !parsed->is_object()) return versions;
    const json& pack = *parsed;
    auto components = pack.find("components");
    if (components == pack.end() || !components->is_array()) return versions;
    for (const auto& component : *components) {
        // Entries that are not objects, or whose uid or version is missing or not a string, are
        // passed over without ending the walk.
        if (!component.is_object()) continue;
        auto uid = component.find("uid");
        auto version = component.find("version");
        if (uid == component.end() || !uid->is_string()) continue;
        if (version == component.end() || !version->is_string()) continue;
        if (*uid == "net.minecraft") versions.minecraft = version->get<std::string>();
        else if (*uid == "net.minecraftforge") versions.forge = version->get<std::string>();
    }
    return versions;
}

PackVersions read_pack_versions(const std::filesystem::path& instance_dir) {
    InputFileStream file(instance_dir / "mmc-pack.json");
    if (!file) return {};
    std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A read error partway through returns the defaults rather than parsing a partial document.
    if (file.read_failed()) return {};
    return read_pack_versions_text(document);
}

}  // namespace quarn
