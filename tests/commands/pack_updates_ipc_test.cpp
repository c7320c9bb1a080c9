// An update of a pack holding a player's worlds, driven through quarn-ipc in the page's own command order,
// with a fault at each step: the archive server failing, the backend killed, the disk full. After each the
// player goes on (plays and changes files where the pack is still installed), the launcher is started again
// or not, and the flow the page then offers is run; every file the player had must then be there.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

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
using test::read_file;
using test::write_file;
using test::Files;
using test::files_below;

constexpr int kRegionFiles = 2000;
constexpr std::size_t kHdBytes = 8u << 20;
const std::string kHdEntry = "minecraft/resourcepacks/Quarn-HD.zip";

// What the player made: many small region files, so that every step takes long enough to be cut.
Files player_files() {
    Files files;
    for (int i = 0; i < kRegionFiles; ++i)
        files[fmt::format("saves/World/region/r.{}.0.mca", i)] = fmt::format("{:5000}", i);
    // and a few large ones
    for (int i = 0; i < 6; ++i) files[fmt::format("saves/World/DIM-1/region/r.{}.0.mca", i)] = std::string((1u << 20) + 1000, char('a' + i));
    files["saves/World/level.dat"] = "level";
    files["options.txt"] = "fov:90";
    files["screenshots/first.png"] = "png";
    return files;
}

// The entries of one folder that match, while another process may be removing them.
std::size_t count_in(const fs::path& folder, const std::function<bool(const fs::path&)>& match) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (match(it->path())) ++n;
    return n;
}

// The data folder on a small tmpfs of its own, where the test may mount one.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    void resize(const std::string& size) {
        ASSERT_EQ(::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()), 0) << size;
    }
    // Leaves `free_kib` free beside what is written now.
    void leave_free(std::size_t free_kib) {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(at_.c_str(), &st), 0);
        std::size_t used_kib = (st.f_blocks - st.f_bfree) * st.f_frsize / 1024;
        resize(std::to_string(used_kib + free_kib) + "k");
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

using Kind = test::UpdateKind;
enum class Fault { status_503, status_404, cut_body, kill, full_disk };
// Where the fault strikes. The extraction restores an owed backup before it answers: `restore` is that part.
enum class Point { download, backup, removal, extraction, restore };
// What the player runs next; `again` is "ОШИБКА", the failed update once more.
enum class Next { install, reinstall, automatic, selective, clean, again };

const std::vector<std::string> kSelectedItems = {"saves", "options.txt"};

// The pack server: version 2 of the pack, failing on demand.
struct PackServer {
    test::LoopbackServer http;
    std::string archive;
    Fault fault = Fault::kill;
    std::atomic<bool> failing = false;

    explicit PackServer(const fs::path& scratch) {
        std::vector<test::ZipEntry> entries = {
            {"mmc-pack.json", R"({"components":[]})"},
            {"minecraft/mods/new.jar", "new mod"},
            {"minecraft/options.txt", "fov:70"},  // the pack's defaults; the player's own come back over them
            {kHdEntry, std::string(kHdBytes, '\0')},
        };
        archive = read_file(test::make_zip(scratch / "pack-2.zip", entries));
        http.get("/pack.zip", [this](const httplib::Request&, httplib::Response& res) {
            if (failing && (fault == Fault::status_503 || fault == Fault::status_404)) {
                res.status = fault == Fault::status_503 ? 503 : 404;
                return;
            }
            bool cut = failing && fault == Fault::cut_body;
            res.set_content_provider(archive.size(), "application/zip",
                                     [this, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (cut && offset >= archive.size() / 2) return false;
                                         sink.write(archive.data() + offset, std::min<size_t>(length, 4096));
                                         return true;
                                     });
        });
        http.start();
    }
};

// The page's next flow; `again` is "ОШИБКА", the failed update once more.
std::optional<std::string> run_next(test::PageFlows& flows, Next next, Kind failed_kind) {
    switch (next) {
        case Next::install: return flows.install();
        case Next::reinstall: return flows.reinstall();
        case Next::automatic: return flows.update(Kind::automatic);
        case Next::selective: return flows.update(Kind::selective);
        case Next::clean: return flows.update(Kind::clean);
        case Next::again: return flows.update(failed_kind);
    }
    return "no such flow";
}

struct Row {
    const char* why;
    Kind kind;
    Fault fault;
    Point point;
    bool restart;               // the launcher is started again before the next flow
    Next next;
    const char* error = nullptr;  // the failure the page shows, where it is fixed

    // A failed download or backup has touched nothing of the pack.
    bool still_installed() const { return point == Point::download || point == Point::backup; }
};

// The files the player keeps through an update of that kind.
Files kept_by(Kind kind, Files files) {
    if (kind == Kind::clean) return {};
    if (kind == Kind::selective)
        std::erase_if(files, [](const auto& file) {
            return std::none_of(kSelectedItems.begin(), kSelectedItems.end(),
                                [&](const std::string& item) { return file.first == item || file.first.starts_with(item + "/"); });
        });
    return files;
}

class PackUpdateFaults : public ::testing::TestWithParam<Row> {
protected:
    test::TempDir dir;
    fs::path appdata = dir / "appdata";
    fs::path data = appdata / ".quarn_launcher";
    fs::path instance = data / "instances" / "pack";
    fs::path game = instance / "minecraft";
    std::map<std::string, std::optional<std::string>> env = {{"APPDATA", appdata.string()},
                                                             {"XDG_CONFIG_HOME", (dir / "config").string()}};

    // Version 1 installed, with the player's files in its game folder.
    void install_version_one() {
        write_file(instance / "mmc-pack.json", R"({"components":[]})");
        write_file(game / "mods" / "old.jar", "old mod");
        for (const auto& [name, bytes] : player_files()) write_file(game / name, bytes);
        write_file(data / "instances_meta.json", R"({"pack":"1"})");
    }

    // What the player changes while they play on.
    static const Files& played_on() {
        static const Files changes = {{"options.txt", "fov:100"},
                                      {"saves/World/region/r.after.0.mca", "after"},
                                      {"screenshots/after.png", "after"}};
        return changes;
    }

    // The free room left as the step begins, so the disk fills during it: less than the archive, a part
    // of the backup, less than the new version's large entry, the new version but a part of the restore.
    static std::size_t free_kib_at(Point point) {
        switch (point) {
            case Point::download: return 0;
            case Point::backup: return 2560;
            case Point::extraction: return 1024;
            case Point::restore: return kHdBytes / 1024 + 2048;
            case Point::removal: break;
        }
        return 0;
    }
};

TEST_P(PackUpdateFaults, EveryPlayerFileIsThereAfterTheNextFlow) {
    const Row& row = GetParam();
    std::optional<SmallDisk> disk;
    if (row.fault == Fault::full_disk) {
        disk.emplace(appdata);
        if (!disk->mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (root and CAP_SYS_ADMIN needed)";
        disk->resize("160m");
    }
    install_version_one();
    PackServer server(dir.path());
    server.fault = row.fault;
    server.failing = true;

    std::optional<test::IpcClient> ipc(std::in_place, env);
    {
        test::PageFlows flows{*ipc, server.http.url("/pack.zip")};
        bool answered_before_kill = false;
        // The backend dies once the step has visibly begun on disk.
        auto part_file = [](const fs::path& p) { return p.extension() == ".part"; };
        std::map<Point, std::function<bool()>> begun = {
            {Point::backup, [&] { return fs::exists(data / "backups-staging" / "pack" / "saves"); }},
            {Point::removal, [&] { return count_in(game / "saves" / "World" / "region", [](auto&) { return true; }) < kRegionFiles; }},
            {Point::extraction, [&] { return count_in(instance, part_file) + count_in(game, part_file) + count_in(game / "mods", part_file) +
                                                count_in(game / "resourcepacks", part_file) > 0; }},
            // the archive holds no saves: they come from the backup
            {Point::restore, [&] { return fs::exists(game / "saves"); }},
        };
        std::map<Point, std::vector<std::string>> commands = {
            {Point::download, {"download_file"}},
            {Point::backup, {"backup_instance", "backup_selected"}},
            {Point::removal, {"delete_instance"}},
            {Point::extraction, {"extract_zip"}},
            {Point::restore, {"extract_zip"}},
        };
        auto strikes_at = [&](const std::string& cmd) {
            const auto& at = commands.at(row.point);
            return std::find(at.begin(), at.end(), cmd) != at.end();
        };
        if (disk) {
            flows.before = [&](const std::string& cmd) {
                if (strikes_at(cmd)) disk->leave_free(free_kib_at(row.point));
            };
        }
        if (row.fault == Fault::kill) {
            flows.at = [&](const std::string& cmd, int id) {
                if (!strikes_at(cmd)) return false;
                auto killed = ipc->kill_when(id, begun.at(row.point));
                EXPECT_TRUE(killed.reached) << row.why;
                answered_before_kill = killed.answered;
                return true;
            };
        }
        auto failed = flows.update(row.kind);
        ASSERT_TRUE(failed.has_value()) << row.why;
        if (row.error) {
            EXPECT_EQ(*failed, row.error) << row.why;
        }
        EXPECT_FALSE(answered_before_kill) << row.why << ": the step ended before the kill";
        EXPECT_TRUE(strikes_at(flows.failed_at)) << row.why << ": it failed at " << flows.failed_at;
        if (row.point == Point::download) {
            EXPECT_EQ(count_in(data / "temp", [](auto&) { return true; }), 0u) << row.why << ": a part of the archive stayed";
        }
    }
    server.failing = false;
    if (disk) disk->resize("160m");
    // The launcher again, as the player starts it (a killed one must be).
    if (row.restart || row.fault == Fault::kill) ipc.emplace(env);

    // What the page then reads decides what it offers.
    json info = ipc->call("get_instance_info", {{"instanceId", "pack"}})["ok"];
    Files have = player_files();
    if (row.still_installed()) {
        // The old version, playable, every file in place.
        EXPECT_TRUE(info["installed"].get<bool>()) << row.why;
        EXPECT_EQ(ipc->call("get_installed_version", {{"instanceId", "pack"}})["ok"], "1") << row.why;
        Files version_one = have;
        version_one["mods/old.jar"] = "old mod";
        EXPECT_TRUE(files_below(game) == version_one) << row.why;
        // The player plays on.
        for (const auto& [name, bytes] : played_on()) {
            write_file(game / name, bytes);
            have[name] = bytes;
        }
    } else {
        // Half deleted or half extracted: not installed, so the page offers the install.
        EXPECT_FALSE(info["installed"].get<bool>()) << row.why;
        // An entry that stands at its name is whole.
        std::error_code ec;
        auto hd_size = fs::file_size(instance / kHdEntry, ec);
        if (!ec) {
            EXPECT_EQ(hd_size, kHdBytes) << row.why;
        }
    }

    test::PageFlows flows{*ipc, server.http.url("/pack.zip")};
    auto failed = run_next(flows, row.next, row.kind);
    ASSERT_FALSE(failed.has_value()) << row.why << ": " << *failed;

    // Where the failed update had begun to delete, its backup is owed and comes back whatever flow comes
    // next; else a new backup keeps what the next flow chose.
    Kind keeps = !row.still_installed()                                 ? row.kind
                 : row.next == Next::clean || row.next == Next::reinstall ? Kind::clean
                 : row.next == Next::automatic                          ? Kind::automatic
                 : row.next == Next::selective                          ? Kind::selective
                                                                        : row.kind;
    Files now = files_below(game);
    std::vector<std::string> missing;
    for (const auto& [name, bytes] : kept_by(keeps, have)) {
        auto it = now.find(name);
        if (it == now.end() || it->second != bytes) missing.push_back(name);
    }
    EXPECT_EQ(missing.size(), 0u) << row.why << ", e.g. " << (missing.empty() ? "" : missing.front());
    EXPECT_EQ(now["mods/new.jar"], "new mod") << row.why;
    EXPECT_EQ(now.count("mods/old.jar"), 0u) << row.why;
    EXPECT_EQ(fs::file_size(game / "resourcepacks" / "Quarn-HD.zip"), kHdBytes) << row.why;
    if (keeps == Kind::clean) {
        // Nothing of an older backup came back.
        EXPECT_EQ(now.size(), 3u) << row.why;
        EXPECT_EQ(now["options.txt"], "fov:70") << row.why;
    }
    EXPECT_TRUE(ipc->call("get_instance_info", {{"instanceId", "pack"}})["ok"]["installed"].get<bool>()) << row.why;
    EXPECT_EQ(ipc->call("get_installed_version", {{"instanceId", "pack"}})["ok"], "2") << row.why;
}

constexpr const char* kNoSpace = "No space left on device (os error 28)";
constexpr const char* kNoSpaceToExtract = "Failed to extract ZIP: No space left on device (os error 28)";

INSTANTIATE_TEST_SUITE_P(
    Rows, PackUpdateFaults,
    ::testing::Values(
        // The archive fails to arrive: the pack is still version 1, whole; the player plays on, and what
        // they change is in the next update's backup.
        Row{"auto update, 503 on the archive; the same update again", Kind::automatic, Fault::status_503, Point::download,
            false, Next::again, "HTTP 503 Service Unavailable"},
        Row{"selective update, 503 on the archive; a restart, a selective update", Kind::selective, Fault::status_503,
            Point::download, true, Next::selective, "HTTP 503 Service Unavailable"},
        Row{"auto update, 404 on the archive; a restart, a clean update", Kind::automatic, Fault::status_404, Point::download,
            true, Next::clean, "HTTP 404 Not Found"},
        Row{"selective update, 404 on the archive; an auto update", Kind::selective, Fault::status_404, Point::download,
            false, Next::automatic, "HTTP 404 Not Found"},
        Row{"auto update, archive cut half way; a reinstall", Kind::automatic, Fault::cut_body, Point::download, false,
            Next::reinstall, "error decoding response body"},
        Row{"selective update, archive cut half way; a restart, the same update again", Kind::selective, Fault::cut_body,
            Point::download, true, Next::again, "error decoding response body"},
        Row{"auto update, disk full while downloading; a restart, an auto update", Kind::automatic, Fault::full_disk,
            Point::download, true, Next::automatic, kNoSpace},
        Row{"selective update, disk full while downloading; a clean update", Kind::selective, Fault::full_disk,
            Point::download, false, Next::clean, kNoSpace},
        // A kill at each step, and the launcher started again. Once the delete has begun the pack is not
        // installed, and whatever flow ends in an extraction brings the backup back (but a reinstall).
        Row{"auto update killed while backing up; an auto update", Kind::automatic, Fault::kill, Point::backup, true,
            Next::automatic},
        Row{"selective update killed while backing up; a selective update", Kind::selective, Fault::kill, Point::backup,
            true, Next::selective},
        Row{"auto update killed while deleting; an install", Kind::automatic, Fault::kill, Point::removal, true,
            Next::install},
        Row{"selective update killed while deleting; a reinstall", Kind::selective, Fault::kill, Point::removal, true,
            Next::reinstall},
        Row{"auto update killed while extracting; an install", Kind::automatic, Fault::kill, Point::extraction, true,
            Next::install},
        Row{"selective update killed while extracting; the same update again", Kind::selective, Fault::kill,
            Point::extraction, true, Next::again},
        Row{"auto update killed while its extraction restores; the same update again", Kind::automatic, Fault::kill,
            Point::restore, true, Next::again},
        Row{"selective update killed while its extraction restores; an install", Kind::selective, Fault::kill,
            Point::restore, true, Next::install},
        // A full disk, reported as such at once, then room again.
        Row{"auto update, disk full while backing up; the same update again", Kind::automatic, Fault::full_disk,
            Point::backup, false, Next::again, kNoSpace},
        Row{"selective update, disk full while backing up; a restart, a clean update", Kind::selective, Fault::full_disk,
            Point::backup, true, Next::clean, kNoSpace},
        Row{"auto update, disk full while extracting; an install in the same process", Kind::automatic, Fault::full_disk,
            Point::extraction, false, Next::install, kNoSpaceToExtract},
        Row{"selective update, disk full while extracting; a restart, a reinstall", Kind::selective, Fault::full_disk,
            Point::extraction, true, Next::reinstall, kNoSpaceToExtract},
        Row{"auto update, disk full while restoring; the same update again", Kind::automatic, Fault::full_disk,
            Point::restore, false, Next::again, kNoSpaceToExtract},
        Row{"selective update, disk full while restoring; a restart, an install", Kind::selective, Fault::full_disk,
            Point::restore, true, Next::install, kNoSpaceToExtract}),
    [](const auto& info) {
        std::string name = info.param.why;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace quarn
