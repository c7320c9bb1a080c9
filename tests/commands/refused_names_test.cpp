// Hostile names and paths, sent as the page would send them: each is refused with its command's own text and
// the disk is exactly as it was.
#include <gtest/gtest.h>

#include "data_env.hpp"
#include "ipc_client.hpp"
#include "loopback_server.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;
using namespace std::string_literals;

// Every folder and file below `root`, with the files' bytes and the links' targets.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto key = fs::relative(it->path(), root).string();
        if (it->is_symlink()) out[key] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[key] = "folder";
        else out[key] = read_file(it->path());
    }
    return out;
}

// A data folder with something in every place a cut name could reach.
void fill_data_folder(const test::DataEnv& env) {
    write_file(env.data() / "settings.json", R"({"nickname":"Keep"})");
    write_file(env.data() / "instances_meta.json", R"({"packA":"1.0"})");
    write_file(env.data() / "instances" / "packA" / "mmc-pack.json", "{}");
    write_file(env.data() / "instances" / "packA" / "minecraft" / "options.txt", "mine");
    write_file(env.data() / "backups" / "packA" / "saves" / "world.dat", "old backup");
    write_file(env.data() / "java" / "release", "17");
    write_file(env.data() / "temp" / "setup.exe", "installer");
    test::make_zip(env.data() / "temp" / "pack.zip", {{"x.txt", "x"}});
}

TEST(RefusedNames, NamesTheSystemWouldCutOrChangeNeverReachAFileCall) {
    test::DataEnv env;
    fill_data_folder(env);
    const auto before = snapshot(env.dir.path());
    test::IpcClient ipc(env.ipc_env());
    const std::string data = env.data().string();

    // Cut at the NUL, the first names the data folder, the second `instances`, the third the pack itself.
    const std::string bad_ids[] = {"..\0x"s, "\0"s, "packA\0zzz"s, "packA\x1f"s, "packA\n"s,
                                   // Windows drops trailing dots and spaces: "packA." is packA, "..." `instances`
                                   "packA."s, "packA "s, "..."s, ". "s, ".. "s, " .."s};
    struct IdCommand {
        const char* cmd;
        json args;  // the id is added as instanceId
    };
    const IdCommand id_commands[] = {
        {"delete_instance", json::object()},
        {"get_instance_info", json::object()},
        {"list_instance_entries", json::object()},
        {"open_instance_folder", json::object()},
        {"backup_instance", json::object()},
        {"restore_backup", json::object()},
        {"backup_selected", {{"items", {"options.txt"}}}},
        {"extract_zip", {{"zipPath", data + "\\temp\\pack.zip"}}},
    };
    for (const auto& id : bad_ids) {
        for (const auto& row : id_commands) {
            json args = row.args;
            args["instanceId"] = id;
            EXPECT_EQ(ipc.call(row.cmd, args)["err"], "invalid instance id: " + id) << row.cmd << " " << json(id);
        }
    }

    struct Row {
        const char* cmd;
        json args;
        std::string error;
    };
    const Row rows[] = {
        // a backup item; this one once kept the window's thread copying the data folder into itself
        {"backup_selected", {{"instanceId", "packA"}, {"items", {"options.txt", "..\0"s}}}, "invalid item name: ..\0"s},
        {"backup_selected", {{"instanceId", "packA"}, {"items", {"saves\x01"}}}, "invalid item name: saves\x01"},
        {"backup_selected", {{"instanceId", "packA"}, {"items", {"saves."}}}, "invalid item name: saves."},
        {"backup_selected", {{"instanceId", "packA"}, {"items", {"..."}}}, "invalid item name: ..."},
        // path arguments: cut at the NUL, each names a real file
        {"delete_file", {{"path", data + "\\settings.json\0junk"s}},
         "path outside the launcher folder: " + data + "\\settings.json\0junk"s},
        {"download_file", {{"url", "http://127.0.0.1:9/x"}, {"destPath", data + "\\settings.json\0.zip"s}},
         "path outside the launcher folder: " + data + "\\settings.json\0.zip"s},
        {"extract_zip", {{"zipPath", data + "\\temp\\pack.zip\0x"s}, {"instanceId", "packA"}},
         "path outside the launcher folder: " + data + "\\temp\\pack.zip\0x"s},
        {"install_launcher_update", {{"installerPath", data + "\\temp\\setup.exe\0x"s}},
         "path outside the launcher folder: " + data + "\\temp\\setup.exe\0x"s},
        {"launch_minecraft", {{"params", {{"instanceId", "packA\0x"s}}}}, "Instance not installed"},
        {"launch_minecraft", {{"params", {{"instanceId", "packA."}}}}, "Instance not installed"},
    };
    for (const auto& row : rows) EXPECT_EQ(ipc.call(row.cmd, row.args)["err"], row.error) << row.cmd << " " << row.args;

    EXPECT_TRUE(ipc.events("opener").empty());
    EXPECT_EQ(snapshot(env.dir.path()), before);
}

// A link inside the data folder that points outside it carries no delete and no download out.
TEST(RefusedPaths, LinksInsideTheDataFolderLeadNowhereOutside) {
    test::DataEnv env;
    test::LoopbackServer server;
    server.serve("/pack.zip", "downloaded");
    server.start();
    write_file(env.dir / "outside" / "victim.txt", "keep");
    fs::create_directories(env.data() / "temp");
    fs::create_directory_symlink(env.dir / "outside", env.data() / "temp" / "out");
    fs::create_directory_symlink("../outside", env.data() / "rel");
    const auto before = snapshot(env.dir.path());
    test::IpcClient ipc(env.ipc_env());
    const std::string temp = env.data().string() + "\\temp\\";

    const std::string victims[] = {temp + "out\\victim.txt", env.data().string() + "\\rel\\victim.txt"};
    for (const auto& path : victims)
        EXPECT_EQ(ipc.call("delete_file", {{"path", path}})["err"], "path outside the launcher folder: " + path);
    const std::string targets[] = {temp + "out\\victim.txt", temp + "out\\new\\pack.zip",
                                   env.data().string() + "\\rel\\pack.zip"};
    for (const auto& path : targets)
        EXPECT_EQ(ipc.call("download_file", {{"url", server.url("/pack.zip")}, {"destPath", path}})["err"],
                  "path outside the launcher folder: " + path);
    EXPECT_EQ(server.request_count("/pack.zip"), 0u);
    EXPECT_EQ(snapshot(env.dir.path()), before);

    // the link itself is inside: it is the page's to remove, and its target stays
    EXPECT_EQ(ipc.call("delete_file", {{"path", temp + "out"}})["ok"], nullptr);
    EXPECT_FALSE(fs::exists(fs::symlink_status(env.data() / "temp" / "out")));
    EXPECT_EQ(read_file(env.dir / "outside" / "victim.txt"), "keep");
}

}  // namespace
}  // namespace quarn
