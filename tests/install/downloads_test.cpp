/*
 * Exercises fetch_json, download_to_file, download_quietly, download_with_progress and
 * transfer_percent against a LoopbackServer on the local host, writing into a TempDir. The fixture
 * serves a fixed body, error statuses, JSON in several forms, a transfer that drops half way and
 * one with no declared length, then starts the server. The tests check error texts, what is left
 * on disk after each outcome, the byte count the ProgressTracker keeps and the progress events the
 * RecordingShell receives.
 */
#include "launcher/install/downloads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/sha1.hpp"
#include "loopback_server.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;
using test::TempDir;

// Files in a folder, temporary ones included.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    // A missing or unreadable folder sets ec and gives an empty list instead of throwing; sorting
    // lets the result be compared with a fixed list.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct LoopbackDownloads : ::testing::Test {
    LoopbackServer server;
    TempDir dir;
    std::shared_ptr<test::RecordingShell> shell = std::make_shared<test::RecordingShell>();
    ProgressTrackerPtr tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
    // 1000 'q' plus "tail" is 1004 bytes, so every shorter stale file the tests write fails a size
    // check.
    const std::string body = std::string(1000, 'q') + "tail";

    LoopbackDownloads() {
        server.serve("/file", body);
        server.serve("/missing", "nope", "text/plain", 404);
        // 599 has no standard reason phrase, which the error text shows as <unknown status code>.
        server.serve("/odd", "", "text/plain", 599);
        server.serve("/doc.json", R"({"b":1,"a":[true]})", "application/json");
        // An empty JSON body and an HTML one both fail as undecodable bodies.
        server.serve("/empty.json", "", "application/json");
        server.serve("/page.json", "<html>hi</html>", "text/html");
        server.get("/half", [this](const httplib::Request&, httplib::Response& res) {
            auto data = std::make_shared<std::string>(body);
            // The declared length is the whole body, so the client expects 1004 bytes but gets 502
            // before the provider refuses the next offset.
            res.set_content_provider(data->size(), "application/octet-stream",
                                     [data](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // half, then the connection drops
                                         sink.write(data->data(), data->size() / 2);
                                         return true;
                                     });
        });
        server.get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
            auto data = std::make_shared<std::string>(body);
            // No length is declared here, so a download of this path has nothing to compute a
            // percent from.
            res.set_chunked_content_provider("application/octet-stream", [data](std::size_t, httplib::DataSink& sink) {
                sink.write(data->data(), data->size());
                sink.done();
                return true;
            });
        });
        server.start();
    }
};

TEST_F(LoopbackDownloads, FetchJsonAnswersAndTexts) {
    auto doc = fetch_json(server.url("/doc.json"));
    ASSERT_TRUE(doc) << doc.error().text;
    EXPECT_EQ(to_json_text(*doc), R"({"a":[true],"b":1})");  // keys in byte order

    struct Row {
        std::string url;
        std::string text;
    };
    // Each failing address with its expected text; status failures give code, reason phrase and
    // the URL.
    const Row rows[] = {
        {server.url("/missing"), "HTTP 404 Not Found " + server.url("/missing")},
        {server.url("/odd"), "HTTP 599 <unknown status code> " + server.url("/odd")},
        {server.url("/empty.json"), "error decoding response body"},
        {server.url("/page.json"), "error decoding response body"},
    };
    for (const auto& row : rows) {
        auto r = fetch_json(row.url);
        ASSERT_FALSE(r) << row.url;
        EXPECT_EQ(r.error().text, row.text);
    }
}

// A document whose body never ends fails as a broken one does, and the read stops near the cap instead of
// holding what the server sends in memory. The server gives up at four times the cap, so a read without a
// cap ends too, and fails on the bytes it was sent.
TEST(FetchJson, ABodyThatNeverEndsIsCutAtTheCap) {
    struct Row {
        const char* why;
        bool declares_length;
    } rows[] = {{"chunked, no end in sight", false}, {"a declared length far past the cap", true}};
    for (const auto& row : rows) {
        LoopbackServer server;
        auto served = std::make_shared<std::atomic<std::uint64_t>>(0);
        const std::uint64_t give_up = 4 * static_cast<std::uint64_t>(kMaxDocumentBytes);
        server.get("/endless.json", [&row, served, give_up](const httplib::Request&, httplib::Response& res) {
            // Each block is 64 KiB of spaces and only the first one sent starts with '[', so the
            // body opens an array that never closes and no prefix of it is a whole document.
            auto block = std::make_shared<std::string>(64 * 1024, ' ');
            (*block)[0] = '[';
            auto provide = [served, block, give_up](std::size_t, httplib::DataSink& sink) {
                if (served->load() >= give_up) return false;  // the connection drops
                // A refused write ends the response without counting the block, so served holds
                // only bytes the sink took.
                if (!sink.write(block->data(), block->size())) return false;
                (*block)[0] = ' ';
                served->fetch_add(block->size());
                return true;
            };
            // The declared length is sixteen caps, far more than the server ever sends.
            if (row.declares_length)
                res.set_content_provider(give_up * 4, "application/json",
                                         [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             return provide(offset, sink);
                                         });
            else
                res.set_chunked_content_provider("application/json", provide);
        });
        server.start();
        auto r = fetch_json(server.url("/endless.json"));
        ASSERT_FALSE(r) << row.why;
        EXPECT_EQ(r.error().text, "error decoding response body") << row.why;
        // What the socket buffers held past the cut is all the server got rid of beyond the cap.
        EXPECT_LT(served->load(), kMaxDocumentBytes + (16u << 20)) << row.why;
        // The lower bound, one MiB under the cap, shows the client kept reading up to about the
        // cap rather than giving up early.
        EXPECT_GE(served->load(), kMaxDocumentBytes - (1u << 20)) << row.why << ": the read stopped before the cap";
    }
}

TEST_F(LoopbackDownloads, WritesTheFileAndCountsItsBytes) {
    const fs::path target = dir / "deep/er/file.bin";
    // The nested folders do not exist yet, and the check carries the body's true digest and size.
    ASSERT_TRUE(download_to_file(server.url("/file"), target, *tracker, FileCheck{sha1_hex(body), body.size()}));
    EXPECT_EQ(test::read_file(target), body);
    EXPECT_EQ(tracker->downloaded_bytes(), body.size());
    // Only the final file is left in its folder, with no temporary file beside it.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"file.bin"});
}

TEST_F(LoopbackDownloads, ExistingTargetsNeedNoRequest) {
    test::write_file(dir / "empty", "");
    fs::create_directories(dir / "folder");
    test::write_file(dir / "sized", std::string(body.size(), 'x'));
    struct Row {
        const char* name;
        FileCheck check;
    };
    const Row rows[] = {
        {"empty", {}},                       // no size to compare: any file counts
        {"folder", {std::nullopt, 5}},        // not a regular file: present
        {"sized", {sha1_hex(body), body.size()}},  // the size matches; the digest is not recomputed
    };
    // None of the three targets leads to a request, and nothing is added to the downloaded byte
    // count.
    for (const auto& row : rows) EXPECT_TRUE(download_to_file(server.url("/file"), dir / row.name, *tracker, row.check));
    EXPECT_EQ(server.request_count("/file"), 0u);
    EXPECT_EQ(tracker->downloaded_bytes(), 0u);
}

TEST_F(LoopbackDownloads, CachedFileOfTheWrongSizeIsFetchedAgain) {
    test::write_file(dir / "lib.jar", "truncated");
    // The cached file holds 9 bytes against the 1004 expected, so it fails the size check and one
    // request replaces it.
    ASSERT_TRUE(download_to_file(server.url("/file"), dir / "lib.jar", *tracker, FileCheck{std::nullopt, body.size()}));
    EXPECT_EQ(test::read_file(dir / "lib.jar"), body);
    EXPECT_EQ(server.request_count("/file"), 1u);
}

TEST_F(LoopbackDownloads, FailuresLeaveNothingAtTheFinalPath) {
    struct Row {
        const char* why;
        std::string url;
        FileCheck check;
        std::string text;
    };
    // Forty zeros, a well-formed SHA-1 hex digest that the body does not have.
    const std::string wrong = std::string(40, '0');
    const Row rows[] = {
        {"status", server.url("/missing"), {}, "HTTP 404 Not Found " + server.url("/missing")},
        {"cut half way", server.url("/half"), {}, "error decoding response body"},
        {"wrong digest", server.url("/file"), {wrong, std::nullopt},
         "SHA-1 mismatch for " + server.url("/file") + ": expected " + wrong + ", got " + sha1_hex(body)},
        {"wrong size", server.url("/file"), {std::nullopt, 10},
         "size mismatch for " + server.url("/file") + ": expected 10 bytes, got " + std::to_string(body.size())},
    };
    // A fresh folder per row, so leftovers of one case cannot hide another.
    for (const auto& row : rows) {
        TempDir folder;
        // A stale file of the wrong size goes too: it must not survive for a later launch.
        if (row.check.size) test::write_file(folder / "target", "stale");
        auto r = download_to_file(row.url, folder / "target", *tracker, row.check);
        ASSERT_FALSE(r) << row.why;
        EXPECT_EQ(r.error().text, row.text) << row.why;
        EXPECT_TRUE(names_in(folder.path()).empty()) << row.why;  // no target, no temporary file
    }
}

TEST_F(LoopbackDownloads, CutTransferIsFetchedAgainNextTime) {
    const fs::path target = dir / "client.jar";
    // The cut transfer fails and leaves no file, so the next call downloads instead of finding the
    // target present.
    ASSERT_FALSE(download_to_file(server.url("/half"), target, *tracker));
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(download_to_file(server.url("/file"), target, *tracker));
    EXPECT_EQ(test::read_file(target), body);
}

TEST_F(LoopbackDownloads, UnwritableTargetGivesTheIoText) {
    test::write_file(dir / "blocker", "a file where a folder should be");
    // The parent path runs through a regular file, so writing there fails and the error carries
    // the operating system's text.
    auto r = download_to_file(server.url("/file"), dir / "blocker/x.bin", *tracker);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Not a directory");
    download_quietly(server.url("/missing"), dir / "never", *tracker);  // a failed job reports nothing
    EXPECT_FALSE(fs::exists(dir / "never"));
}

TEST_F(LoopbackDownloads, ProgressOnlyWithADeclaredLength) {
    // The percent range 14..18 is passed in; a chunked answer declares no length, so no progress
    // event is sent.
    ASSERT_TRUE(download_with_progress(server.url("/chunked"), dir / "a", *tracker, "m", 14, 18));
    EXPECT_TRUE(shell->events().empty());
    ASSERT_TRUE(download_with_progress(server.url("/file"), dir / "b", *tracker, "Загрузка Minecraft...", 14, 18));
    auto events = shell->events();
    ASSERT_FALSE(events.empty());
    // The last event reaches the range's end, 18, once all bytes are in.
    EXPECT_EQ(events.back().json()["percent"], 18);
    EXPECT_EQ(events.back().json()["message"], "Загрузка Minecraft...");
}

TEST(TransferPercent, Arithmetic) {
    struct Row {
        std::uint64_t received, total;
        std::uint32_t percent;
    };
    // transfer_percent maps received over total into start..end, rounding down and stopping at
    // end: 300 of 1000 gives 14 + 4 × 0.3 = 15.2, so 15; 999 gives 17.996, so 17; 1400 is held at
    // 18.
    const Row rows[] = {
        {300, 1000, 15}, {600, 1000, 16}, {1000, 1000, 18}, {1400, 1000, 18},  // past the declared length
        {0, 1000, 14},   {999, 1000, 17},
    };
    for (const auto& row : rows) EXPECT_EQ(transfer_percent(14, 18, row.received, row.total), row.percent) << row.received;
}

}  // namespace
}  // namespace quarn
