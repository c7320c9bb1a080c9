/*
 * Turns an installed game and a signed-in account into the JVM and game argument lists.
 * build_game_command first writes the classpath file under the cache folder. It then takes the
 * string items of the Forge document's arguments.jvm and arguments.game lists, fills their ${...}
 * placeholders and drops any item whose placeholders are not all filled. A fixed set of option
 * pairs follows the Forge game arguments, and the start message is emitted only once the command
 * is complete.
 */
#include "launcher/launch/game_command.hpp"

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/downloads.hpp"
#include "launcher/install/json_members.hpp"
#include "launcher/install/natives.hpp"
#include "lib/atomic_file.hpp"
#include "lib/instance_dirs.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStarting = "Запуск...";
constexpr const char* kIgnoreListPrefix = "-DignoreList=";
constexpr const char* kIgnoreListSuffix = ",client-,srg,extra,universal";

// The search resumes after the inserted value, so a value that contains the placeholder is not
// expanded again; for example "${a}-${a}" with "x" matches at 0, resumes at 1, matches at 2 and
// gives "x-x".
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    std::size_t from = 0;
    while ((from = text.find(placeholder, from)) != std::string::npos) {
        text.replace(from, placeholder.size(), value);
        from += value.size();
    }
}

// Answers an empty list when arguments, the named list or its array shape is missing; items that
// are not strings, such as objects, are skipped.
std::vector<std::string> string_elements(const json& forge_document, std::string_view list) {
    std::vector<std::string> out;
    const json* arguments = json_member(forge_document, "arguments");
    const json* items = arguments ? json_member(*arguments, list) : nullptr;
    if (!items || !items->is_array()) return out;
    for (const auto& item : *items)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

}  // namespace

// ${user_type}, ${version_type} and ${user_properties} get fixed texts and not account values.
std::optional<std::string> substitute_launch_arg(const std::string& argument, const LaunchArgValues& v) {
    std::string text = argument;
    replace_all(text, "${auth_player_name}", v.username);
    replace_all(text, "${version_name}", v.game_version);
    replace_all(text, "${game_directory}", v.game_dir);
    replace_all(text, "${assets_root}", v.assets_root);
    replace_all(text, "${assets_index_name}", v.asset_index);
    replace_all(text, "${auth_uuid}", v.uuid);
    replace_all(text, "${auth_access_token}", v.access_token);
    replace_all(text, "${user_type}", "mojang");
    replace_all(text, "${version_type}", "release");
    replace_all(text, "${user_properties}", "{}");
    // Both checks drop the argument: "${auth_access_token}" with an empty token becomes "" and is
    // left out, and an unknown placeholder such as "${foo}" survives substitution and is also left
    // out.
    if (text.empty() || text.find("${") != std::string::npos) return std::nullopt;
    return text;
}

std::optional<std::string> substitute_jvm_arg(const std::string& argument, const JvmArgValues& v,
                                              const GamePlatform& platform) {
    std::string text = argument;
    replace_all(text, "${natives_directory}", v.natives_directory);
    replace_all(text, "${library_directory}", v.library_directory);
    replace_all(text, "${version_name}", v.version_name);
    replace_all(text, "${classpath_separator}", std::string(1, platform.classpath_separator));
    replace_all(text, "${classpath}", v.classpath);
    // The rfind at position 0 is a starts-with test made after substitution, so
    // "-DignoreList=${version_name}.jar" with a version of 1.20.1 ends as
    // "-DignoreList=1.20.1.jar,client-,srg,extra,universal".
    if (text.rfind(kIgnoreListPrefix, 0) == 0) text += kIgnoreListSuffix;
    // Unlike game arguments, a JVM argument that ends up empty is kept; only a leftover "${" drops
    // it.
    if (text.find("${") != std::string::npos) return std::nullopt;
    return text;
}

std::string classpath_file_text(const std::vector<std::string>& entries) {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The separator goes before every entry except the first: {"a.jar","b.jar"} gives
        // "a.jar\r\nb.jar", and an empty list gives "".
        if (i) out += "\r\n";
        out += entries[i];
    }
    return out;
}

GameCommand build_game_command(const InstalledGame& game, const GameAccount& account, ProgressTracker& tracker,
                                 const GamePlatform& platform) {
    GameCommand result;
    result.game_dir = game_folder_of(game.instance_dir);
    result.main_class = game.main_class;

    const fs::path libraries = libraries_dir();
    const fs::path classpath_file = cache_dir() / "classpath.txt";
    // The write's result is discarded, and the -DlegacyClassPath.file argument below names the
    // file whether or not it was written.
    ensure_dir(classpath_file.parent_path());
    (void)write_file_atomically(classpath_file, classpath_file_text(game.classpath));

    // Computed once, so ${natives_directory} and -Djava.library.path always carry the same
    // slash-form text.
    const std::string natives = platform.slash_form(path_to_text(game.natives_dir));
    const JvmArgValues jvm_values{natives, platform.slash_form(path_to_text(libraries)), game.minecraft_version,
                                  platform.join_classpath(game.classpath)};
    // These two fixed options come ahead of every argument taken from the Forge document.
    result.jvm_args.push_back(fmt::format("-DlegacyClassPath.file={}", platform.slash_form(path_to_text(classpath_file))));
    result.jvm_args.push_back(fmt::format("-Djava.library.path={}", natives));
    for (const auto& argument : string_elements(game.forge_document, "jvm"))
        if (auto value = substitute_jvm_arg(argument, jvm_values, platform)) result.jvm_args.push_back(std::move(*value));

    // game_dir is the same folder the command returns as the working folder, in slash form.
    const LaunchArgValues game_values{account.username,
                                      game.minecraft_version,
                                      platform.slash_form(path_to_text(result.game_dir)),
                                      platform.slash_form(path_to_text(assets_dir())),
                                      game.asset_index,
                                      account.uuid,
                                      account.access_token};
    for (const auto& argument : string_elements(game.forge_document, "game"))
        if (auto value = substitute_launch_arg(argument, game_values)) result.game_args.push_back(std::move(*value));
    // These pairs are appended after Forge's game arguments whatever that list already held, each
    // option directly followed by its value.
    const std::pair<const char*, std::string> fixed[] = {
        {"--username", game_values.username},     {"--version", game_values.game_version},
        {"--gameDir", game_values.game_dir},      {"--assetsDir", game_values.assets_root},
        {"--assetIndex", game_values.asset_index}, {"--uuid", game_values.uuid},
        {"--accessToken", game_values.access_token}, {"--userType", "mojang"},
        {"--versionType", "release"},
    };
    for (const auto& [option, value] : fixed) {
        result.game_args.push_back(option);
        result.game_args.push_back(value);
    }

    tracker.emit(kStarting, kStartingPercent);
    return result;
}

}  // namespace quarn
