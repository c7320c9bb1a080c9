// An update of a pack holding a player's worlds, driven through quarn-ipc in the page's own command order,
// with a fault at each step: the archive server failing, the backend killed, the disk full. After each, the
// launcher is started again and the flow the page then offers is run; every player file must be back.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "ipc_client.hpp"
#include "loopback_server.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;
using Files = std::map<std::string, std::string>;

constexpr int kRegionFiles = 2000;
constexpr std::size_t kHdBytes = 32u << 20;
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

// Every regular file below the folder, by its path relative to it.
Files files_below(const fs::path& folder) {
    Files out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out[fs::relative(it->path(), folder).generic_string()] = read_file(it->path());
    return out;
}

// The entries of one folder that match, while another process may be removing them.
std::size_t count_in(const fs::path& folder, const std::function<bool(const fs::path&)>& match) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (match(it->path())) ++n;
    return n;
}

bool is_retryable_extraction_failure(const std::string& text) {
    auto lower = text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"extract", "zip", "header", "end", "архив"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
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

enum class Kind { automatic, selective, clean };
enum class Fault { status_503, cut_body, kill, full_disk };
enum class NextFlow { install, automatic, clean };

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
            if (failing && fault == Fault::status_503) {
                res.status = 503;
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

// The page's flows, command by command; `at` sees each command as it is sent and may end the backend there.
struct PageFlows {
    test::IpcClient& ipc;
    std::string url;
    std::function<bool(const std::string& cmd, int id)> at;
    bool killed = false;

    // The failure's text, none on success.
    std::optional<std::string> step(const std::string& cmd, const json& args, json* ok = nullptr) {
        int id = ipc.send(cmd, args);
        if (at && at(cmd, id)) {
            killed = true;
            return "killed";
        }
        json answer = ipc.wait_answer(id, std::chrono::seconds(120));
        if (answer.contains("err")) return answer["err"].get<std::string>();
        if (ok) *ok = answer["ok"];
        return std::nullopt;
    }

    std::optional<std::string> download_and_extract() {
        json dir;
        if (auto failed = step("get_launcher_dir", json::object(), &dir)) return failed;
        std::string archive = dir.get<std::string>() + "\\temp\\pack.zip";
        for (int counter = 3;; --counter) {
            if (counter < 0) return "Не удалось скачать и распаковать сборку после повторных попыток";
            json zip_path;
            if (auto failed = step("download_file", {{"url", url}, {"destPath", archive}}, &zip_path)) return failed;
            auto extracted = step("extract_zip", {{"zipPath", zip_path}, {"instanceId", "pack"}});
            if (!extracted || killed || !is_retryable_extraction_failure(*extracted)) return extracted;
            if (auto failed = step("delete_file", {{"path", archive}})) return failed;
        }
    }

    std::optional<std::string> install() {
        if (auto failed = download_and_extract()) return failed;
        return step("set_installed_version", {{"instanceId", "pack"}, {"version", "2"}});
    }

    std::optional<std::string> update(Kind kind) {
        std::optional<std::string> failed;
        if (kind == Kind::automatic) failed = step("backup_instance", {{"instanceId", "pack"}});
        if (kind == Kind::selective) failed = step("backup_selected", {{"instanceId", "pack"}, {"items", {"saves", "options.txt"}}});
        if (failed) return failed;
        if ((failed = step("delete_instance", {{"instanceId", "pack"}}))) return failed;
        if ((failed = download_and_extract())) return failed;
        if (kind != Kind::clean && (failed = step("restore_backup", {{"instanceId", "pack"}}))) return failed;
        return step("set_installed_version", {{"instanceId", "pack"}, {"version", "2"}});
    }
};

struct Row {
    const char* why;
    Kind kind;
    Fault fault;
    const char* step;           // the command during which the fault strikes
    NextFlow next;              // what the page offers after the restart
    bool extraction_cut;        // an extraction began and did not complete
    const char* error = nullptr;  // the failure the page shows, where it is fixed
};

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

    // The files the update was asked to keep.
    static Files kept_files(Kind kind) {
        Files files = player_files();
        if (kind == Kind::selective) files.erase("screenshots/first.png");
        return files;
    }
};

TEST_P(PackUpdateFaults, EveryPlayerFileIsBackAfterTheNextFlow) {
    const Row& row = GetParam();
    std::optional<SmallDisk> disk;
    if (row.fault == Fault::full_disk) {
        disk.emplace(appdata);
        if (!disk->mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (root and CAP_SYS_ADMIN needed)";
        disk->resize("160m");
    }
    install_version_one();
    if (disk) {
        // Room for a part of the backup; or, at the extraction, for the backup but not for the new version's
        // large entry.
        disk->leave_free(std::string(row.step) == "backup_instance" ? 2460 : 26 * 1024);
    }
    PackServer server(dir.path());
    server.fault = row.fault;
    server.failing = true;

    {
        test::IpcClient ipc(env);
        PageFlows flows{ipc, server.http.url("/pack.zip")};
        bool answered_before_kill = false;
        // The backend dies once the step has visibly begun on disk.
        auto part_file = [](const fs::path& p) { return p.extension() == ".part"; };
        std::map<std::string, std::function<bool()>> begun = {
            {"backup_instance", [&] { return fs::exists(data / "backups-staging" / "pack" / "saves"); }},
            {"delete_instance", [&] { return count_in(game / "saves" / "World" / "region", [](auto&) { return true; }) < kRegionFiles; }},
            {"extract_zip", [&] { return count_in(instance, part_file) + count_in(game, part_file) + count_in(game / "mods", part_file) +
                                             count_in(game / "resourcepacks", part_file) > 0; }},
            {"restore_backup", [&] { return fs::exists(game / "saves"); }},
        };
        if (row.fault == Fault::kill) {
            flows.at = [&](const std::string& cmd, int id) {
                if (cmd != row.step) return false;
                auto killed = ipc.kill_when(id, begun.at(cmd));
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
    }
    server.failing = false;
    if (disk) disk->resize("160m");

    // The launcher again, as the player starts it: the page decides by these two answers what it offers.
    test::IpcClient ipc(env);
    PageFlows flows{ipc, server.http.url("/pack.zip")};
    json info = ipc.call("get_instance_info", {{"instanceId", "pack"}})["ok"];
    json version = ipc.call("get_installed_version", {{"instanceId", "pack"}})["ok"];
    bool installed = info["installed"].get<bool>();
    if (row.extraction_cut) {
        EXPECT_FALSE(installed) << row.why;
        // An entry that stands at its name is whole.
        std::error_code ec;
        auto hd_size = fs::file_size(instance / kHdEntry, ec);
        if (!ec) {
            EXPECT_EQ(hd_size, kHdBytes) << row.why;
        }
    }
    NextFlow offered = !installed ? NextFlow::install : row.next == NextFlow::clean ? NextFlow::clean : NextFlow::automatic;
    // A kill part way through the delete may or may not have reached the pack's own files yet: either way the
    // flow the page then offers must bring every player file back.
    bool delete_reached_the_pack = std::string(row.step) == "delete_instance" && offered == NextFlow::install;
    if (!delete_reached_the_pack) {
        EXPECT_EQ(offered, row.next) << row.why;
    }
    if (installed) {
        EXPECT_NE(version, "2") << row.why << ": the update is offered again";
    }

    std::optional<std::string> failed = offered == NextFlow::install ? flows.install()
                                        : offered == NextFlow::clean ? flows.update(Kind::clean)
                                                                     : flows.update(Kind::automatic);
    ASSERT_FALSE(failed.has_value()) << row.why << ": " << *failed;

    Files now = files_below(game);
    std::size_t missing = 0;
    for (const auto& [name, bytes] : kept_files(row.kind)) {
        auto it = now.find(name);
        if (it == now.end() || it->second != bytes) ++missing;
    }
    EXPECT_EQ(missing, 0u) << row.why;
    EXPECT_EQ(now.count("mods/old.jar"), 0u) << row.why;
    EXPECT_EQ(now["mods/new.jar"], "new mod") << row.why;
    EXPECT_EQ(fs::file_size(game / "resourcepacks" / "Quarn-HD.zip"), kHdBytes) << row.why;
    EXPECT_TRUE(ipc.call("get_instance_info", {{"instanceId", "pack"}})["ok"]["installed"].get<bool>()) << row.why;
    EXPECT_EQ(ipc.call("get_installed_version", {{"instanceId", "pack"}})["ok"], "2") << row.why;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PackUpdateFaults,
    ::testing::Values(
        // The archive server fails after the instance was deleted: the pack reads as not installed, and
        // the install restores what the backup saved.
        Row{"auto update, 503 on the archive", Kind::automatic, Fault::status_503, "download_file", NextFlow::install, false,
            "HTTP 503 Service Unavailable"},
        Row{"auto update, archive cut half way", Kind::automatic, Fault::cut_body, "download_file", NextFlow::install, false,
            "error decoding response body"},
        Row{"selective update, 503 on the archive", Kind::selective, Fault::status_503, "download_file", NextFlow::install,
            false, "HTTP 503 Service Unavailable"},
        Row{"selective update, archive cut half way", Kind::selective, Fault::cut_body, "download_file", NextFlow::install,
            false, "error decoding response body"},
        // A kill at each step of the update.
        Row{"killed while backing up", Kind::automatic, Fault::kill, "backup_instance", NextFlow::automatic, false},
        Row{"killed while deleting; a clean update follows", Kind::automatic, Fault::kill, "delete_instance",
            NextFlow::clean, false},
        Row{"killed while extracting", Kind::automatic, Fault::kill, "extract_zip", NextFlow::install, true},
        Row{"killed while restoring", Kind::automatic, Fault::kill, "restore_backup", NextFlow::automatic, false},
        Row{"killed while restoring a selection", Kind::selective, Fault::kill, "restore_backup", NextFlow::automatic, false},
        // A full disk, reported as such, then room again.
        Row{"disk full while backing up", Kind::automatic, Fault::full_disk, "backup_instance", NextFlow::automatic, false,
            "No space left on device"},
        Row{"disk full while extracting", Kind::automatic, Fault::full_disk, "extract_zip", NextFlow::install, true,
            "Не удалось скачать и распаковать сборку после повторных попыток"}),
    [](const auto& info) {
        std::string name = info.param.why;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace quarn
