/*
 * Tests the instance commands on a private data folder. get_instance_info, list_instance_entries
 * and delete_instance work on data/instances/<id>, and get_installed_version and
 * set_installed_version work on the shared instances_meta.json. Most tests call the functions
 * directly and compare their JSON text. Two go through quarn-ipc children, to see the page's
 * answers and argument errors and to show that two hosts updating the versions file at once lose
 * no record.
 */
#include "commands/instances.hpp"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data_env.hpp"
#include "ipc_client.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Renders a listing as JSON text, or the error text after "error: ", so a failure shows in the
// comparison instead of being dereferenced.
std::string listing(const std::string& id) {
    auto entries = list_instance_entries(id);
    if (!entries) return "error: " + entries.error().text;
    return to_json_text(to_json_value(*entries));
}

// No folder answers installed false with no path. An empty folder gives the path but is still not
// installed, and one file inside makes it installed. A plain file in the instance's place has a
// path but is not installed.
TEST(Instances, InfoTellsInstalledFromANonEmptyFolder) {
    test::DataEnv env;
    auto folder = env.data() / "instances" / "pack";
    EXPECT_EQ(to_json_text(to_json_value(*get_instance_info("pack"))), R"({"installed":false})");
    fs::create_directories(folder);
    EXPECT_EQ(to_json_text(to_json_value(*get_instance_info("pack"))),
              R"({"installed":false,"path":")" + folder.string() + "\"}");
    write_file(folder / "mmc-pack.json", "{}");
    EXPECT_EQ(to_json_text(to_json_value(*get_instance_info("pack"))),
              R"({"installed":true,"path":")" + folder.string() + "\"}");
    write_file(env.data() / "instances" / "file", "x");
    EXPECT_EQ(get_instance_info("file")->installed, false);
    EXPECT_TRUE(get_instance_info("file")->path.has_value());
}

TEST(Instances, RefusedIdsTouchNothingOutsideInstances) {
    test::DataEnv env;
    write_file(env.data() / "sentinel.txt", "keep");
    write_file(env.data() / "instances" / "sentinel.txt", "keep");
    // Each id is refused with the same message by all three functions: parent and current
    // references, empty, a climbing segment, drive-like or colon names, and a root slash.
    for (const char* id : {"..", ".", "", "a/..", "..\\..", "C:", "x:y", "/"}) {
        EXPECT_EQ(get_instance_info(id).error().text, std::string("invalid instance id: ") + id);
        EXPECT_EQ(list_instance_entries(id).error().text, std::string("invalid instance id: ") + id);
        EXPECT_EQ(delete_instance(id).error().text, std::string("invalid instance id: ") + id);
    }
    EXPECT_EQ(read_file(env.data() / "sentinel.txt"), "keep");
    EXPECT_EQ(read_file(env.data() / "instances" / "sentinel.txt"), "keep");
}

TEST(Instances, ListsFoldersFirstByLowerCaseName) {
    test::DataEnv env;
    auto game = env.data() / "instances" / "pack";
    // A missing instance folder lists as an empty array, not an error.
    EXPECT_EQ(listing("pack"), "[]");
    for (const char* d : {"saves", "config", "mods", "Mods", "Яблоко", "вишня", "Ёлка"}) fs::create_directories(game / d);
    for (const char* f : {"options.txt", "mmc-pack.json", "B.txt", "a.txt"}) write_file(game / f, "");
    // The link points at a folder but is listed with is_dir false, so entries are judged without
    // following links.
    fs::create_directory_symlink(game / "saves", game / "link-to-saves");
    // Folders by lower-case name (Cyrillic after Latin; "ё" after "я" by its code point), then files.
    EXPECT_EQ(listing("pack"),
              R"([{"name":"config","is_dir":true},{"name":"Mods","is_dir":true},{"name":"saves","is_dir":true},)"
              R"({"name":"вишня","is_dir":true},{"name":"Яблоко","is_dir":true},{"name":"Ёлка","is_dir":true},)"
              R"({"name":"a.txt","is_dir":false},{"name":"B.txt","is_dir":false},)"
              R"({"name":"link-to-saves","is_dir":false},{"name":"options.txt","is_dir":false}])");

    // a minecraft folder becomes the game folder at the next call
    fs::create_directories(game / "minecraft" / "resourcepacks");
    // The root entries listed before no longer appear, only what is under minecraft.
    EXPECT_EQ(listing("pack"), R"([{"name":"resourcepacks","is_dir":true}])");
}

// A missing file or key answers null. Writes keep keys sorted with JSON escapes, and a rewrite
// keeps every other member.
TEST(Instances, InstalledVersionsFile) {
    test::DataEnv env;
    auto meta = env.data() / "instances_meta.json";
    EXPECT_EQ(*get_installed_version("b"), std::nullopt);
    ASSERT_TRUE(set_installed_version("b", "1.0").has_value());
    ASSERT_TRUE(set_installed_version("A", "2.0").has_value());
    ASSERT_TRUE(set_installed_version("../x", "q\"\\\n").has_value());  // any text is a key here
    EXPECT_EQ(read_file(meta), R"({"../x":"q\"\\\n","A":"2.0","b":"1.0"})");
    EXPECT_EQ(*get_installed_version("A"), "2.0");
    ASSERT_TRUE(set_installed_version("A", "2.1").has_value());
    EXPECT_EQ(read_file(meta), R"({"../x":"q\"\\\n","A":"2.1","b":"1.0"})");

    // a member that is not a text answers null and survives rewrites
    write_file(meta, R"( {"n": 5, "x": {"k": [1, 2]}, "v": "1", "v": "2"} )");
    EXPECT_EQ(*get_installed_version("n"), std::nullopt);
    EXPECT_EQ(*get_installed_version("v"), "2");  // the last of a repeated key
    ASSERT_TRUE(set_installed_version("c", "3").has_value());
    // The rewrite keeps n and x as they were and collapses the repeated v to its last value.
    EXPECT_EQ(read_file(meta), R"({"c":"3","n":5,"v":"2","x":{"k":[1,2]}})");

    // a file that is not an object is replaced by one holding only the new member
    for (const char* bad : {"[1]", "\"s\"", "null", "{", "\xEF\xBB\xBF{}", "{} x", "\xFF"}) {
        write_file(meta, bad);
        EXPECT_EQ(*get_installed_version("c"), std::nullopt) << bad;
        ASSERT_TRUE(set_installed_version("d", "4").has_value());
        EXPECT_EQ(read_file(meta), R"({"d":"4"})") << bad;
    }
    // no temporary file left, only the file and its lock file
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(env.data())) left.insert(entry.path().filename().string());
    // The lock file stays beside the versions file after writes.
    EXPECT_EQ(left, (std::set<std::string>{"instances_meta.json", "instances_meta.json.lock"}));
}

// Two launchers on one data folder, each recording its versions as fast as it can: every record survives.
TEST(Instances, TwoLaunchersRecordingAtOnceLoseNothing) {
    test::DataEnv env;
    constexpr int kEach = 100;
    // Both children share the one data folder through the same environment.
    test::IpcClient first(env.ipc_env()), second(env.ipc_env());
    std::vector<int> first_ids, second_ids;
    // every request sent before any answer is awaited, so the two hosts' updates interleave
    for (int i = 0; i < kEach; ++i) {
        first_ids.push_back(first.send("set_installed_version", {{"instanceId", fmt::format("a{}", i)}, {"version", "1"}}));
        second_ids.push_back(second.send("set_installed_version", {{"instanceId", fmt::format("b{}", i)}, {"version", "2"}}));
    }
    for (int id : first_ids) EXPECT_EQ(first.wait_answer(id)["ok"], nullptr);
    for (int id : second_ids) EXPECT_EQ(second.wait_answer(id)["ok"], nullptr);

    auto meta = nlohmann::json::parse(read_file(env.data() / "instances_meta.json"));
    // 200 members, so no update overwrote the other host's.
    EXPECT_EQ(meta.size(), 2u * kEach);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(meta.value(fmt::format("a{}", i), ""), "1") << i;
        EXPECT_EQ(meta.value(fmt::format("b{}", i), ""), "2") << i;
    }
}

// delete_instance removes the folder and the links inside it without touching their targets,
// leaves the version record, and succeeds again when nothing is left.
TEST(Instances, DeleteNeverFollowsLinks) {
    test::DataEnv env;
    auto outside = env.dir.path() / "outside";
    write_file(outside / "precious.txt", "keep");
    auto folder = env.data() / "instances" / "pack";
    write_file(folder / "minecraft" / "options.txt", "x");
    fs::create_directory_symlink(outside, folder / "minecraft" / "link");
    fs::create_symlink(outside / "precious.txt", folder / "file-link");
    ASSERT_TRUE(set_installed_version("pack", "1").has_value());

    EXPECT_TRUE(delete_instance("pack").has_value());
    // symlink_status checks the folder entry itself, so even a dangling link left in its place
    // would count.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(read_file(outside / "precious.txt"), "keep");
    EXPECT_EQ(*get_installed_version("pack"), "1");  // the record stays
    EXPECT_TRUE(delete_instance("pack").has_value());  // nothing there: still null
}

// Through a quarn-ipc child: a missing or non-text instanceId is refused with an argument error,
// an unset version answers null and a set one reads back.
TEST(Instances, PageView) {
    test::DataEnv env;
    test::IpcClient ipc(env.ipc_env());
    EXPECT_EQ(ipc.call("get_instance_info", {{"instanceId", "p"}})["ok"], (nlohmann::json{{"installed", false}}));
    EXPECT_EQ(ipc.call("get_instance_info")["err"],
              "invalid args `instanceId` for command `get_instance_info`: command get_instance_info missing required "
              "key instanceId");
    EXPECT_EQ(ipc.call("get_instance_info", {{"instanceId", 5}})["err"],
              "invalid args `instanceId` for command `get_instance_info`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(ipc.call("get_installed_version", {{"instanceId", "p"}})["ok"], nullptr);
    EXPECT_EQ(ipc.call("set_installed_version", {{"instanceId", "p"}, {"version", "1.2"}})["ok"], nullptr);
    EXPECT_EQ(ipc.call("get_installed_version", {{"instanceId", "p"}})["ok"], "1.2");
    write_file(env.data() / "instances" / "p" / "saves" / "w", "");
    EXPECT_EQ(ipc.call("list_instance_entries", {{"instanceId", "p"}})["ok"],
              nlohmann::json::parse(R"([{"name":"saves","is_dir":true}])"));
    EXPECT_EQ(ipc.call("delete_instance", {{"instanceId", "p"}})["ok"], nullptr);
    EXPECT_FALSE(fs::exists(env.data() / "instances" / "p"));
}

}  // namespace
}  // namespace quarn
