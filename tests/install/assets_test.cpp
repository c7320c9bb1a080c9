/*
 * Tests the asset step of an install: the rules for hashes, index ids and index paths, how the
 * index file is formatted, and install_assets against a loopback HTTP server. The fixture points
 * APPDATA at a temporary folder and the resource base at the server's /res path. Progress events
 * are recorded through a RecordingShell held by a ProgressTracker. add_object serves each object
 * under its SHA-1, and document() serves the index and returns the version document that names it.
 * The tests then compare reports, files on disk and request counts.
 */
#include "launcher/install/assets.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/sha1.hpp"
#include "loopback_server.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(AssetRules, HashesIdsAndIndexFile) {
    // A usable hash has at least two hex digits in either case; "a" is too short, and "0x12" fails
    // on its x.
    for (const char* good : {"ab", "0123456789abcdefABCDEF", "a21e1ded1a24ea1548dd8db0cf30b6acb02655a9"})
        EXPECT_TRUE(usable_asset_hash(good)) << good;
    for (const char* bad : {"", "a", "ag", "a b", "../", "0x12"}) EXPECT_FALSE(usable_asset_hash(bad)) << bad;

    // A string assetIndex.id is used even when empty, while a non-string or missing id falls back
    // to the version name.
    EXPECT_EQ(asset_index_id(json::parse(R"({"assetIndex":{"id":"5"}})"), "1.20.1"), "5");
    EXPECT_EQ(asset_index_id(json::parse(R"({"assetIndex":{"id":""}})"), "1.20.1"), "");
    EXPECT_EQ(asset_index_id(json::parse(R"({"assetIndex":{"id":5}})"), "1.20.1"), "1.20.1");
    EXPECT_EQ(asset_index_id(json::parse(R"({})"), "1.20.1"), "1.20.1");

    EXPECT_EQ(asset_index_path("")->filename(), ".json");
    for (const char* id : {"a/b", "a\\b", "c:d"}) EXPECT_FALSE(asset_index_path(id)) << id;

    // Keys are written sorted with two-space indentation: "list" comes before "objects", and "a"
    // before "b".
    EXPECT_EQ(asset_index_text(json::parse(R"({"objects":{"b":{"size":1,"hash":"ff"},"a":{}},"list":[]})")),
              "{\n  \"list\": [],\n  \"objects\": {\n    \"a\": {},\n    \"b\": {\n      \"hash\": \"ff\",\n"
              "      \"size\": 1\n    }\n  }\n}");
}

TEST(AssetRules, TheRealIndexIsWrittenBackWholeAndIndented) {
    // The fixture is a real asset index. Writing it back must keep every value and produce sorted,
    // indented text.
    const std::string real = test::read_file(fs::path(QUARN_TEST_FIXTURES) / "mojang-asset-index-1.12.json");
    const std::string written = asset_index_text(json::parse(real));
    EXPECT_EQ(json::parse(written), json::parse(real));
    EXPECT_TRUE(written.starts_with("{\n  \"objects\": {\n    \"icons/icon_16x16.png\": {\n      \"hash\": "));
    EXPECT_TRUE(written.ends_with("\n  }\n}"));
}

struct LoopbackAssets : ::testing::Test {
    test::LoopbackServer server;
    TempDir data;
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    // Held by pointer because the server URL is known only after start() runs in the constructor
    // body, which comes after member initialization.
    std::unique_ptr<ScopedEnv> resources;
    std::shared_ptr<test::RecordingShell> shell = std::make_shared<test::RecordingShell>();
    // Built with launch_step_names; the tests read index 7 as the asset step.
    ProgressTrackerPtr tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
    fs::path assets = data.path() / ".quarn_launcher/cache/assets";
    json index = json{{"objects", json::object()}};

    LoopbackAssets() {
        server.start();
        resources = std::make_unique<ScopedEnv>("QUARN_MOJANG_RESOURCES", server.url("/res").c_str());
    }

    std::string add_object(const std::string& name, const std::string& data) {
        const std::string hash = sha1_hex(data);
        // Objects are served under /res/<first two hex digits>/<hash>, mirroring the objects
        // folder layout on disk.
        index["objects"][name] = {{"hash", hash}, {"size", data.size()}};
        server.serve(fmt::format("/res/{}/{}", hash.substr(0, 2), hash), data);
        return hash;
    }
    json document() {
        // The index is re-served on each call, so edits made after add_object are included.
        server.serve("/index.json", index.dump());
        return json{{"assetIndex", {{"id", "17"}, {"url", server.url("/index.json")}}}};
    }
    fs::path object(const std::string& hash) const { return assets / "objects" / hash.substr(0, 2) / hash; }
    std::vector<std::pair<std::string, std::uint32_t>> reports() const {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        // Turns every recorded shell event into its message and overall percent, in order.
        for (const auto& e : shell->events()) out.emplace_back(e.json()["message"], e.json()["percent"]);
        return out;
    }
};

using Reports = std::vector<std::pair<std::string, std::uint32_t>>;

// 23 usable objects plus 2 unusable entries make 25 counted, with a report after every 10. The
// percent runs from 75 by 20 times done over total: 10/25 gives 75 + 8 = 83, 20/25 gives 91, and
// 25/25 gives 95.
TEST_F(LoopbackAssets, BatchesOfTenReportAfterEachBatch) {
    std::vector<std::string> hashes;
    for (int i = 0; i < 23; ++i) hashes.push_back(add_object(fmt::format("o/{:02}", i), fmt::format("object {}", i)));
    index["objects"]["z/short"] = {{"hash", "a"}};     // not usable: no job, still counted
    index["objects"]["z/nothex"] = {{"hash", "zz99"}};
    EXPECT_EQ(install_assets(document(), "1.20.1", *tracker), "17");

    EXPECT_EQ(reports(), (Reports{{"Загрузка ассетов...", 75}, {"Ассеты: 10/25", 83}, {"Ассеты: 20/25", 91},
                                  {"Ассеты: 25/25", 95}, {"Загрузка завершена", 96}}));
    // Within the second event, step 7 shows 10/25, which is 40 percent.
    EXPECT_EQ(shell->events()[1].json()["steps"][7]["percent"], 40);
    EXPECT_EQ(tracker->steps()[7].status, StepStatus::done);
    for (std::size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(test::read_file(object(hashes[i])), fmt::format("object {}", i));
    // The saved index equals index.dump(2), the sorted indented form.
    EXPECT_EQ(test::read_file(assets / "indexes/17.json"), index.dump(2));
    // The short hash created no objects subfolder.
    EXPECT_FALSE(fs::exists(assets / "objects/a"));
}

// A cached file of the right size is used without a request. A file of the wrong size is fetched
// again and replaced. A repeated hash under another name still counts, which gives 3/3.
TEST_F(LoopbackAssets, CachedObjectsNeedNoRequestUnlessTheirSizeIsWrong) {
    const std::string good = add_object("a", "good object");
    const std::string damaged = add_object("b", "damaged object");
    // The same hash under a later name finds the file of the first.
    index["objects"]["c"] = index["objects"]["a"];
    test::write_file(object(good), "good object");
    test::write_file(object(damaged), "dam");
    install_assets(document(), "1.20.1", *tracker);
    EXPECT_EQ(test::read_file(object(damaged)), "damaged object");
    EXPECT_EQ(server.request_count(fmt::format("/res/{}/{}", good.substr(0, 2), good)), 0u);
    EXPECT_EQ(reports()[1], (std::pair<std::string, std::uint32_t>{"Ассеты: 3/3", 95}));
}

// A body whose digest differs from its hash is fetched once and discarded, and an unserved hash
// leaves no file. Both objects still count toward 2/2, and the step still finishes.
TEST_F(LoopbackAssets, ObjectsThatFailAreDroppedAndLeaveNoFile) {
    // Bytes whose digest is not the object's name, and a name nobody serves.
    const std::string claimed = sha1_hex("other bytes");
    index["objects"]["a"] = {{"hash", claimed}};
    server.serve(fmt::format("/res/{}/{}", claimed.substr(0, 2), claimed), "served bytes");
    const std::string missing = sha1_hex("never served");
    index["objects"]["b"] = {{"hash", missing}};
    install_assets(document(), "1.20.1", *tracker);
    EXPECT_EQ(server.request_count(fmt::format("/res/{}/{}", claimed.substr(0, 2), claimed)), 1u);
    EXPECT_FALSE(fs::exists(object(claimed)));
    EXPECT_FALSE(fs::exists(object(missing)));
    EXPECT_EQ(reports(), (Reports{{"Загрузка ассетов...", 75}, {"Ассеты: 2/2", 95}, {"Загрузка завершена", 96}}));
}

TEST_F(LoopbackAssets, RoadsWithoutObjects) {
    struct Row {
        const char* why;
        json document;
        Reports reports;
        bool index_file;
    };
    server.serve("/404.json", "no", "text/plain", 404);
    server.serve("/bare.json", R"({"virtual":true})");
    const Row rows[] = {
        {"no assetIndex", json::object(), {{"Загрузка завершена", 96}}, false},
        {"url not a string", json{{"assetIndex", {{"id", "5"}, {"url", 3}}}}, {{"Загрузка завершена", 96}}, false},
        {"index answers 404", json{{"assetIndex", {{"id", "5"}, {"url", server.url("/404.json")}}}},
         {{"Загрузка ассетов...", 75}, {"Загрузка завершена", 96}}, false},
        {"index without objects", json{{"assetIndex", {{"id", "5"}, {"url", server.url("/bare.json")}}}},
         {{"Загрузка ассетов...", 75}, {"Загрузка завершена", 96}}, true},
    };
    // A fresh shell, tracker and empty assets folder for each row keep reports and files from
    // leaking between rows.
    for (const auto& row : rows) {
        shell = std::make_shared<test::RecordingShell>();
        tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
        fs::remove_all(assets);
        // Only the empty document falls back to the version name; every other row has the id "5".
        EXPECT_EQ(install_assets(row.document, "1.20.1", *tracker), row.document.empty() ? "1.20.1" : "5") << row.why;
        EXPECT_EQ(reports(), row.reports) << row.why;
        EXPECT_EQ(tracker->steps()[7].status, StepStatus::done) << row.why;
        // Only an index that was actually received is saved, even one without objects; a 404 saves
        // nothing.
        EXPECT_EQ(fs::exists(assets / "indexes/5.json"), row.index_file) << row.why;
    }
}

}  // namespace
}  // namespace quarn
