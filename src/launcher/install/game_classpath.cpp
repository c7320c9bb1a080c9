/*
 * Builds a launch's classpath and main class from an installation. Library paths from the game and
 * Forge documents come first, in the order given. Then come the Forge installer's output jars,
 * whose paths follow fixed Maven-style layouts under the libraries folder and are kept only when
 * the file exists. The main class comes from the Forge document, with a fixed fallback.
 */
#include "launcher/install/game_classpath.hpp"

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/json_members.hpp"
#include "lib/path_rules.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::string forge_main_class(const json& forge_document) {
    const std::string* main_class = json_string_member(forge_document, "mainClass");
    return main_class ? *main_class : kDefaultMainClass;
}

std::vector<fs::path> forge_client_jars(const fs::path& libraries, const std::string& game_version,
                                        const std::string& forge_version) {
    // The client jars sit under the game version joined with the fixed build stamp: game version
    // 1.20.1 gives folder net/minecraft/client/1.20.1-<stamp> and base name client-1.20.1-<stamp>.
    const std::string client_id = fmt::format("{}-{}", game_version, kForgeBuildStamp);
    const fs::path client_base = libraries / "net" / "minecraft" / "client" / client_id / fmt::format("client-{}", client_id);
    const std::string forge_id = fmt::format("{}-{}", game_version, forge_version);
    const fs::path forge_base =
        libraries / "net" / "minecraftforge" / "forge" / forge_id / fmt::format("forge-{}", forge_id);
    // The base is taken by value, so the suffix lengthens the file name (it adds no path
    // component) and leaves the shared base unchanged for the next call.
    auto with = [](fs::path base, const char* suffix) {
        base += suffix;
        return base;
    };
    return {with(client_base, ".jar"), with(client_base, "-srg.jar"), with(client_base, "-extra.jar"),
            with(forge_base, "-client.jar"), with(forge_base, "-universal.jar")};
}

std::vector<std::string> installed_classpath(const std::vector<fs::path>& game_libraries,
                                             const std::vector<fs::path>& forge_libraries,
                                             const std::string& game_version, const std::string& forge_version) {
    std::vector<std::string> classpath;
    for (const auto* list : {&game_libraries, &forge_libraries})
        for (const auto& path : *list) classpath.push_back(path_to_text(path));
    for (const auto& jar : forge_client_jars(libraries_dir(), game_version, forge_version))
        if (path_exists(jar)) classpath.push_back(path_to_text(jar));
    return classpath;
}

}  // namespace quarn
