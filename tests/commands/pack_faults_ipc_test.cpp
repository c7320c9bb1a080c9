// Every flow of the pack's page with a fault at each call of the file layer in turn, through quarn-ipc-faults:
// the backend killed there, or a full disk answered there. After each the launcher is started again, the page's
// next flow runs (the same flow again, as "ОШИБКА" does) and then a routine update; the pack must then hold
// exactly the new archive's files and the player's, and a pack that reads installed in between must be whole.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ipc_client.hpp"
#include "loopback_server.hpp"
#include "pack_files.hpp"
#include "page_flows.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Files;
using test::Flow;
using test::PageFlows;

// Version 1 as the player has it: the pack's own files, the old version's tuned config, and the player's.
const Files kVersionOne = {
    {"mmc-pack.json", R"({"components":[],"v":1})"},
    {"minecraft/mods/old.jar", "old mod"},
    {"minecraft/config/pack.cfg", "pack 1, tuned"},
    {"minecraft/options.txt", "fov:90"},
    {"minecraft/saves/World/level.dat", "level"},
    {"minecraft/saves/World/region/r.0.0.mca", "region"},
    {"minecraft/screenshots/first.png", "png"},
};
const Files kArchiveTwo = {
    {"mmc-pack.json", R"({"components":[],"v":2})"},
    {"minecraft/mods/new.jar", "new mod"},
    {"minecraft/options.txt", "fov:70"},
    {"minecraft/config/pack.cfg", "pack 2"},
};
const Files kArchiveThree = {
    {"mmc-pack.json", R"({"components":[],"v":3})"},
    {"minecraft/mods/newer.jar", "newer mod"},
    {"minecraft/options.txt", "fov:75"},
    {"minecraft/config/pack.cfg", "pack 3"},
};
const std::set<std::string> kSelected = {"saves", "options.txt"};

// More calls than any flow here makes: a fault still reached there means the count never ends.
constexpr unsigned kMostCalls = 600;

// The archive's files with the player's files of `before` over them: every entry at the top of the game folder
// that `keeps` names, but the pack's own two. The player's copy wins where one has a file and the other a
// folder of that name.
Files with_player_files(Files pack, const Files& before, const std::function<bool(const std::string&)>& keeps) {
    const std::string game = "minecraft/";
    for (const auto& [path, bytes] : before) {
        if (!path.starts_with(game)) continue;
        auto rest = path.substr(game.size());
        auto top = rest.substr(0, rest.find('/'));
        if (top == "mmc-pack.json" || top == "mods" || !keeps(top)) continue;
        std::erase_if(pack, [&](const auto& entry) {
            return entry.first.starts_with(path + "/") || path.starts_with(entry.first + "/");
        });
        pack[path] = bytes;
    }
    return pack;
}

Files after_flow(Flow flow, const Files& before, const Files& archive) {
    switch (flow) {
        case Flow::automatic: return with_player_files(archive, before, [](const std::string&) { return true; });
        case Flow::selective:
            return with_player_files(archive, before, [](const std::string& top) { return kSelected.count(top) > 0; });
        case Flow::clean:
        case Flow::install:
        case Flow::reinstall: return archive;
        case Flow::remove: return {};
    }
    return {};
}

std::vector<test::ZipEntry> zip_entries(const Files& files) {
    std::vector<test::ZipEntry> out;
    for (const auto& [name, bytes] : files) out.push_back({name, bytes});
    return out;
}

// The pack server: version 2 and version 3 of the pack, at addresses whose archive a test may change.
struct PackServer {
    test::TempDir scratch;
    test::LoopbackServer http;
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> archives;  // none: 404

    PackServer() {
        serve("/pack-2.zip", kArchiveTwo);
        serve("/pack-3.zip", kArchiveThree);
        http.get(R"(/pack-\d\.zip)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            auto it = archives.find(req.path);
            if (it == archives.end() || !it->second) {
                res.status = 404;
                return;
            }
            res.set_content(*it->second, "application/zip");
        });
        http.start();
    }
    void serve(const std::string& path, const Files& files) {
        auto bytes = test::read_file(test::make_zip(scratch.path() / path.substr(1), zip_entries(files)));
        std::lock_guard lock(mutex);
        archives[path] = std::move(bytes);
    }
    void refuse(const std::string& path) {
        std::lock_guard lock(mutex);
        archives[path].reset();
    }
    std::string url(const std::string& path) const { return http.url(path); }
};

// In memory where the system has a folder there: the table makes hundreds of data folders, and a kill tests
// the process's end, not the disk's.
fs::path scene_parent() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

// One data folder with the pack in it.
struct Scene {
    test::TempDir dir{scene_parent()};
    fs::path appdata = dir / "appdata";
    fs::path data = appdata / ".quarn_launcher";
    fs::path instance = data / "instances" / "pack";
    fs::path reached = dir / "reached";

    std::map<std::string, std::optional<std::string>> env() const {
        return {{"APPDATA", appdata.string()}, {"XDG_CONFIG_HOME", (dir / "config").string()}};
    }
    std::map<std::string, std::optional<std::string>> env_with_fault(const std::string& fault) const {
        auto out = env();
        out["QUARN_FILE_FAULT"] = fault;
        out["QUARN_FILE_FAULT_REACHED"] = reached.string();
        return out;
    }

    // The pack installed as `files` at `version`; nothing for no files.
    void put(const Files& files, const std::string& version) const {
        fs::create_directories(data);
        if (files.empty()) return;
        for (const auto& [name, bytes] : files) test::write_file(instance / name, bytes);
        test::write_file(data / "instances_meta.json", R"({"pack":")" + version + R"("})");
    }
    Files pack() const { return test::files_below(instance); }

    // Archives and parts of files that a flow left in temp/.
    std::vector<std::string> temp_leftovers() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(data / "temp", ec), end; !ec && it != end; it.increment(ec)) {
            auto ext = it->path().extension();
            if (ext == ".zip" || ext == ".part") out.push_back(it->path().filename().string());
        }
        return out;
    }
};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// What went wrong at one fault point, a line each.
struct Problems {
    std::string text;
    void check(bool holds, const std::string& what) {
        if (!holds) text += "\n- " + what;
    }
};

// Checks the pack a completed flow of a fresh backend (no fault) leaves: exactly `want`, installed at
// `version` (or, for nothing wanted, no pack at all), nothing left in temp/.
void check_completed(Problems& problems, test::IpcClient& host, const Scene& scene, const std::optional<std::string>& failed,
                     const Files& want, const std::string& version, const std::string& step) {
    problems.check(!failed, step + " failed: " + failed.value_or(""));
    const Files got = scene.pack();
    problems.check(got == want, step + " left the pack:" + test::files_diff(want, got));
    json info = host.call("get_instance_info", {{"instanceId", "pack"}})["ok"];
    if (want.empty()) {
        problems.check(!fs::exists(scene.instance), step + ": the pack's folder stayed");
        problems.check(!info["installed"].get<bool>(), step + ": the deleted pack reads installed");
    } else {
        problems.check(info["installed"].get<bool>(), step + ": the pack does not read installed");
        auto recorded = host.call("get_installed_version", {{"instanceId", "pack"}})["ok"];
        problems.check(recorded == version, step + ": the installed version reads " + recorded.dump());
    }
    auto left = scene.temp_leftovers();
    problems.check(left.empty(), step + " left in temp/: " + joined(left));
}

enum class FaultKind { kill, full };

struct TableRow {
    Flow flow;
    FaultKind fault;
};

void PrintTo(const TableRow& row, std::ostream* out) {
    *out << test::flow_name(row.flow) << (row.fault == FaultKind::kill ? ", killed" : ", disk full");
}

class EveryFileCall : public ::testing::TestWithParam<TableRow> {
protected:
    PackServer server;
};

TEST_P(EveryFileCall, TheNextFlowEndsWithEveryPlayerFileAndNothingOld) {
    const auto [flow, fault] = GetParam();
    const Files start = flow == Flow::install ? Files{} : kVersionOne;
    const Files want = after_flow(flow, start, kArchiveTwo);
    // A deleted pack is installed again; any other gets the routine update.
    const Flow routine = flow == Flow::remove ? Flow::install : Flow::automatic;
    const Files want_then = after_flow(routine, want, kArchiveThree);
    const char* kind = fault == FaultKind::kill ? "kill" : "full";

    // The first point that fails is told in full, the others by name.
    std::vector<std::string> also_failing;
    unsigned n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kMostCalls) << "the fault was still reached at call " << kMostCalls;
        Scene scene;
        scene.put(start, "1");
        std::string where = fmt::format("{}, {} at call {}", test::flow_name(flow), kind, n);
        Problems problems;

        std::optional<std::string> failed;
        bool ended = false;
        const auto downloads = server.http.request_count("/pack-2.zip");
        {
            test::IpcClient host(scene.env_with_fault(fmt::format("{}:{}", kind, n)), {QUARN_IPC_FAULTS_PATH});
            PageFlows flows{host, server.url("/pack-2.zip")};
            flows.patience = std::chrono::seconds(30);
            failed = flows.run(flow);
            ended = flows.killed;
        }
        const bool reached = fs::exists(scene.reached);
        if (reached) {
            auto call = test::read_file(scene.reached);
            where += " (" + call.substr(0, call.find('\n')) + ")";
        }
        if (!reached) {
            // Past the flow's last call: it ran as it does without a fault.
            ASSERT_GT(n, 1u) << "the flow made no file call";
            problems.check(!ended, "the backend ended without its fault");
            test::IpcClient host(scene.env());
            check_completed(problems, host, scene, failed, want, "2", "the flow");
        } else {
            if (fault == FaultKind::kill) {
                problems.check(ended, "the backend outlived its kill");
            } else {
                problems.check(!ended, "the backend ended on a full disk");
                // Told as a full disk in any language, and never downloaded again.
                if (failed) problems.check(failed->find("(os error 28)") != std::string::npos, "the flow failed with " + *failed);
                problems.check(server.http.request_count("/pack-2.zip") - downloads <= 1, "the archive was downloaded again");
            }
            // The launcher again; what the page reads decides what it offers.
            test::IpcClient host(scene.env());
            const Files between = scene.pack();
            if (host.call("get_instance_info", {{"instanceId", "pack"}})["ok"]["installed"].get<bool>())
                problems.check(between == start || between == want,
                               "the pack reads installed, but is neither version whole:" + test::files_diff(want, between));
            if (failed) {
                PageFlows again{host, server.url("/pack-2.zip")};
                auto failed_again = again.run(flow);
                check_completed(problems, host, scene, failed_again, want, "2", "the same flow again");
            } else {
                check_completed(problems, host, scene, failed, want, "2", "the flow that answered success");
            }
            PageFlows next{host, server.url("/pack-3.zip"), "3"};
            auto failed_then = next.run(routine);
            check_completed(problems, host, scene, failed_then, want_then, "3", "the routine update");
        }
        if (!problems.text.empty()) {
            if (also_failing.empty() && !HasFailure()) ADD_FAILURE() << where << ":" << problems.text;
            else also_failing.push_back(where);
        }
        if (!reached) break;
    }
    std::cout << test::flow_name(flow) << ": " << kind << " at each of " << n - 1 << " calls\n";
    EXPECT_TRUE(also_failing.empty()) << also_failing.size() << " more points fail:\n" << joined(also_failing);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, EveryFileCall,
    ::testing::Values(TableRow{Flow::automatic, FaultKind::kill}, TableRow{Flow::automatic, FaultKind::full},
                      TableRow{Flow::selective, FaultKind::kill}, TableRow{Flow::selective, FaultKind::full},
                      TableRow{Flow::clean, FaultKind::kill}, TableRow{Flow::clean, FaultKind::full},
                      TableRow{Flow::install, FaultKind::kill}, TableRow{Flow::install, FaultKind::full},
                      TableRow{Flow::reinstall, FaultKind::kill}, TableRow{Flow::reinstall, FaultKind::full},
                      TableRow{Flow::remove, FaultKind::kill}, TableRow{Flow::remove, FaultKind::full}),
    [](const auto& info) {
        std::string name = test::flow_name(info.param.flow);
        name += info.param.fault == FaultKind::kill ? " killed" : " disk full";
        for (auto& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// Rows beside the table: a first flow that fails in a chosen way, and the flows the player then runs.
enum class First {
    update_failed_after_delete,  // an automatic update whose archive the extraction refuses
    killed_after_backup,         // an automatic update killed between its backup and its delete
    reinstall_not_found,         // a reinstall whose archive answers 404
};
enum class Then { nothing, reinstall, remove_then_install, clean, automatic };

struct SecondFlowRow {
    const char* why;
    First first;
    bool restart;  // the launcher is started again before the next flow (always after a kill)
    Then then;
    std::function<Files()> want;
    const char* version;
};

void PrintTo(const SecondFlowRow& row, std::ostream* out) { *out << row.why; }

class SecondFlows : public ::testing::TestWithParam<SecondFlowRow> {
protected:
    PackServer server;
    Scene scene;
};

Files all_player_files() { return after_flow(Flow::automatic, kVersionOne, kArchiveTwo); }

TEST_P(SecondFlows, EndWithWhatTheFlowsOwe) {
    const auto& row = GetParam();
    scene.put(kVersionOne, "1");
    std::optional<test::IpcClient> host(std::in_place, scene.env());
    Problems problems;
    {
        PageFlows first{*host, server.url("/pack-2.zip")};
        std::optional<std::string> failed;
        switch (row.first) {
            case First::update_failed_after_delete: {
                auto refused = kArchiveTwo;
                refused["../escape.txt"] = "out of the pack";
                server.serve("/pack-2.zip", refused);
                failed = first.update(test::UpdateKind::automatic);
                problems.check(first.failed_at == "extract_zip", "the update failed at " + first.failed_at);
                problems.check(!fs::exists(scene.data / "instances" / "escape.txt"), "an entry escaped the pack");
                server.serve("/pack-2.zip", kArchiveTwo);
                break;
            }
            case First::killed_after_backup:
                first.before = [&](const std::string& cmd) {
                    if (cmd == "delete_instance") host->kill_now(0);
                };
                failed = first.update(test::UpdateKind::automatic);
                problems.check(first.failed_at == "delete_instance", "the update ended at " + first.failed_at);
                break;
            case First::reinstall_not_found:
                server.refuse("/pack-2.zip");
                failed = first.reinstall();
                problems.check(failed == "HTTP 404 Not Found", "the reinstall failed with " + failed.value_or("success"));
                server.serve("/pack-2.zip", kArchiveTwo);
                break;
        }
        problems.check(failed.has_value(), "the first flow answered success");
        if (row.first == First::reinstall_not_found)
            check_completed(problems, *host, scene, std::nullopt, kVersionOne, "1", "the failed reinstall");
    }
    if (row.restart || row.first == First::killed_after_backup) host.emplace(scene.env());

    PageFlows next{*host, server.url("/pack-2.zip")};
    std::optional<std::string> failed;
    switch (row.then) {
        case Then::nothing: break;
        case Then::reinstall: failed = next.reinstall(); break;
        case Then::remove_then_install:
            failed = next.remove();
            if (!failed) failed = next.install();
            break;
        case Then::clean: failed = next.update(test::UpdateKind::clean); break;
        case Then::automatic: failed = next.update(test::UpdateKind::automatic); break;
    }
    if (row.then != Then::nothing) check_completed(problems, *host, scene, failed, row.want(), row.version, "the next flow");
    EXPECT_TRUE(problems.text.empty()) << row.why << ":" << problems.text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecondFlows,
    ::testing::Values(
        // The failed update deleted the pack: its backup is owed to whatever extraction comes next.
        SecondFlowRow{"failed update, a reinstall", First::update_failed_after_delete, false, Then::reinstall, all_player_files, "2"},
        SecondFlowRow{"failed update, a restart, a reinstall", First::update_failed_after_delete, true, Then::reinstall,
                      all_player_files, "2"},
        SecondFlowRow{"failed update, a delete and an install", First::update_failed_after_delete, false,
                      Then::remove_then_install, all_player_files, "2"},
        SecondFlowRow{"failed update, a restart, a delete and an install", First::update_failed_after_delete, true,
                      Then::remove_then_install, all_player_files, "2"},
        SecondFlowRow{"failed update, a restart, a clean update", First::update_failed_after_delete, true, Then::clean,
                      all_player_files, "2"},
        // The pack was whole when the player chose to keep nothing: the killed update's backup stays out.
        SecondFlowRow{"killed between backup and delete, a clean update", First::killed_after_backup, true, Then::clean,
                      [] { return kArchiveTwo; }, "2"},
        SecondFlowRow{"killed between backup and delete, a reinstall", First::killed_after_backup, true, Then::reinstall,
                      [] { return kArchiveTwo; }, "2"},
        SecondFlowRow{"killed between backup and delete, an automatic update", First::killed_after_backup, true,
                      Then::automatic, all_player_files, "2"},
        // The archive is fetched before anything of the pack goes.
        SecondFlowRow{"a reinstall whose archive answers 404", First::reinstall_not_found, false, Then::nothing,
                      [] { return kVersionOne; }, "1"},
        SecondFlowRow{"a reinstall whose archive answers 404, then an automatic update", First::reinstall_not_found, false,
                      Then::automatic, all_player_files, "2"}),
    [](const auto& info) {
        std::string name = info.param.why;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The new archive ships an entry of the player's name with the other kind: a file where the player has a
// folder, or a folder where the player has a file. The player's copy wins, at the first download.
TEST(PackCollisions, ThePlayersCopyReplacesTheArchivesEntry) {
    struct Case {
        const char* why;
        Files player;   // beside version 1's files
        Files archive;  // beside version 2's entries
    };
    const Case cases[] = {
        {"the archive's file over the player's folder", {}, {{"minecraft/saves", "the server's saves list"}}},
        {"the archive's folder over the player's file",
         {{"minecraft/journeymap", "the player's notes"}},
         {{"minecraft/journeymap/config.json", "{}"}}},
    };
    for (const auto& c : cases) {
        PackServer server;
        Scene scene;
        Files before = kVersionOne, archive = kArchiveTwo;
        before.insert(c.player.begin(), c.player.end());
        archive.insert(c.archive.begin(), c.archive.end());
        server.serve("/pack-2.zip", archive);
        scene.put(before, "1");
        test::IpcClient host(scene.env());
        PageFlows flows{host, server.url("/pack-2.zip")};
        Problems problems;
        check_completed(problems, host, scene, flows.update(test::UpdateKind::automatic),
                        after_flow(Flow::automatic, before, archive), "2", "the update");
        problems.check(server.http.request_count("/pack-2.zip") == 1, "the archive was downloaded again");
        EXPECT_TRUE(problems.text.empty()) << c.why << ":" << problems.text;
    }
}

// Two launchers on one data folder update the pack at the same moment. One may be refused at once, or both
// may complete one after the other; either way no file is lost once the page's next flow has run.
TEST(PackRace, TwoLaunchersUpdatingOnePackLoseNothing) {
    constexpr int kRounds = 8;
    constexpr const char* kBusy = "Another launcher is changing this pack";
    Files start = kVersionOne;
    // Enough files that the backups overlap.
    for (int i = 0; i < 400; ++i) start[fmt::format("minecraft/saves/World/region/r.{}.0.mca", i)] = fmt::format("region {}", i);
    const Files want = after_flow(Flow::automatic, start, kArchiveTwo);
    PackServer server;
    for (int round = 1; round <= kRounds; ++round) {
        Scene scene;
        scene.put(start, "1");
        // Both downloads done, both backups sent together.
        std::mutex mutex;
        std::condition_variable met;
        int waiting = 0;
        auto meet = [&](const std::string& cmd) {
            if (cmd != "backup_instance") return;
            std::unique_lock lock(mutex);
            ++waiting;
            met.notify_all();
            met.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= 2; });
        };
        std::optional<std::string> failed[2];
        std::vector<std::thread> launchers;
        for (int i = 0; i < 2; ++i) {
            launchers.emplace_back([&, i] {
                test::IpcClient host(scene.env());
                PageFlows flows{host, server.url("/pack-2.zip")};
                flows.before = meet;
                failed[i] = flows.update(test::UpdateKind::automatic);
            });
        }
        for (auto& launcher : launchers) launcher.join();
        Problems problems;
        for (const auto& f : failed)
            if (f) problems.check(f->find(kBusy) != std::string::npos || f->starts_with("File not found"), "a launcher failed with " + *f);
        test::IpcClient host(scene.env());
        bool installed = host.call("get_instance_info", {{"instanceId", "pack"}})["ok"]["installed"].get<bool>();
        if (!failed[0] && !failed[1]) problems.check(installed, "both answered success, the pack does not read installed");
        if (failed[0] || failed[1] || !installed) {
            PageFlows again{host, server.url("/pack-2.zip")};
            check_completed(problems, host, scene, again.update(test::UpdateKind::automatic), want, "2", "the same update again");
        } else {
            check_completed(problems, host, scene, std::nullopt, want, "2", "both updates");
        }
        ASSERT_TRUE(problems.text.empty()) << "round " << round << ":" << problems.text;
    }
}

}  // namespace
}  // namespace quarn
