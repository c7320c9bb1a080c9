#include "launcher/install/transfer_window.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "launcher/install/assets.hpp"
#include "launcher/install/libraries.hpp"
#include "platform/sha1.hpp"
#include "launcher/launch/java_runtime.hpp"
#include "loopback_server.hpp"
#include "platform/java_runtime_layout.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TempDir;

constexpr auto kPatience = 10s;  // every wait below is bounded by this

// A server whose files are held back until the test lets each go, counting the transfers in flight.
class GatedFiles {
public:
    GatedFiles() {
        server.get("/gate/.*", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            const std::size_t index = it->second.first;
            arrivals_.push_back(index);
            most_in_flight_ = std::max(most_in_flight_, ++in_flight_);
            changed_.notify_all();
            changed_.wait_for(lock, kPatience, [&] { return released_.count(index) > 0; });
            --in_flight_;
            res.set_content(it->second.second, "application/octet-stream");
        });
        server.start();
    }

    void add(const std::string& path, std::size_t index, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = {index, std::move(body)};
    }
    void release(std::size_t first, std::size_t last) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = first; i <= last; ++i) released_.insert(i);
        changed_.notify_all();
    }
    // The entries that have reached the server so far, once there are `count` of them (or the patience ran out).
    std::vector<std::size_t> arrivals(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return arrivals_.size() >= count; });
        return arrivals_;
    }
    std::size_t in_flight() {
        std::lock_guard lock(mutex_);
        return in_flight_;
    }
    std::size_t most_in_flight() {
        std::lock_guard lock(mutex_);
        return most_in_flight_;
    }

    test::LoopbackServer server;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::pair<std::size_t, std::string>> files_;
    std::set<std::size_t> released_;
    std::vector<std::size_t> arrivals_;
    std::size_t in_flight_ = 0, most_in_flight_ = 0;
};

std::vector<std::size_t> sorted(std::vector<std::size_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> messages(const test::RecordingShell& shell) {
    std::vector<std::string> out;
    for (const auto& e : shell.events(kLaunchProgressEvent)) out.push_back(e.json()["message"]);
    return out;
}

// Each step with 25 entries to fetch: libraries (once one at a time), asset objects and runtime files (once in
// closed batches of ten). `report_at` is the entry count of the step's first report.
struct Step {
    const char* name;
    std::size_t report_at;
    std::string first_report;
    std::function<void(GatedFiles&, ProgressTracker&)> run;  // sets up the 25 files and runs the step
};

const Step kSteps[] = {
    {"libraries", 5, "Библиотеки: 5/25",
     [](GatedFiles& files, ProgressTracker& tracker) {
         ScopedEnv host("QUARN_MOJANG_LIBRARIES", files.server.url("/gate").c_str());
         std::vector<json> list;
         for (std::size_t i = 0; i < 25; ++i) {
             files.add(fmt::format("/gate/g/a{:02}/1/a{:02}-1.jar", i, i), i, fmt::format("jar {}", i));
             list.push_back(json{{"name", fmt::format("g:a{:02}:1", i)}});
         }
         EXPECT_TRUE(download_libraries(list, kStepGameLibraries, tracker));
     }},
    {"asset objects", 10, "Ассеты: 10/25",
     [](GatedFiles& files, ProgressTracker& tracker) {
         ScopedEnv host("QUARN_MOJANG_RESOURCES", files.server.url("/gate").c_str());
         json index = {{"objects", json::object()}};
         for (std::size_t i = 0; i < 25; ++i) {
             const std::string body = fmt::format("object {}", i), hash = sha1_hex(body);
             files.add(fmt::format("/gate/{}/{}", hash.substr(0, 2), hash), i, body);
             index["objects"][fmt::format("o/{:02}", i)] = {{"hash", hash}};
         }
         files.server.serve("/index.json", index.dump());
         install_assets(json{{"assetIndex", {{"id", "5"}, {"url", files.server.url("/index.json")}}}}, "1.20.1", tracker);
     }},
    {"Java runtime files", 10, kJavaDownloadMessage,
     [](GatedFiles& files, ProgressTracker& tracker) {
         ScopedEnv host("QUARN_MOJANG_META", files.server.base_url().c_str());
         json manifest = {{"files", json::object()}};
         for (std::size_t i = 0; i < 25; ++i) {
             const std::string body = fmt::format("file {}", i), path = fmt::format("/gate/java/{}", i);
             files.add(path, i, body);
             manifest["files"][fmt::format("lib/f{:02}", i)] = {
                 {"type", "file"}, {"downloads", {{"raw", {{"url", files.server.url(path)}, {"sha1", sha1_hex(body)}}}}}};
         }
         files.server.serve(java_runtime_manifest_path(), manifest.dump());
         provision_java_runtime(tracker, kStepJava);
     }},
};

TEST(TransferWindow, StepsOverlapTheirTransfersButNeverRunMoreThanTen) {
    for (const auto& step : kSteps) {
        TempDir data;
        ScopedEnv appdata("APPDATA", data.path().c_str());
        GatedFiles files;
        auto shell = std::make_shared<test::RecordingShell>();
        auto tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
        std::thread running([&] { step.run(files, *tracker); });

        // Ten start at once, the first ten of the step's order.
        EXPECT_EQ(sorted(files.arrivals(10)), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << step.name;
        const std::size_t reports_before = messages(*shell).size();  // the step's opening message at most
        // One ending lets the eleventh start while the other nine are still in flight.
        files.release(0, 0);
        auto arrived = files.arrivals(11);
        ASSERT_EQ(arrived.size(), 11u) << step.name;
        EXPECT_EQ(arrived.back(), 10u) << step.name;
        EXPECT_EQ(files.in_flight(), 10u) << step.name;

        // The first report waits for every entry up to its point, not for the transfers after it.
        files.release(1, step.report_at - 2);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(messages(*shell).size(), reports_before) << step.name;
        files.release(step.report_at - 1, step.report_at - 1);
        for (auto until = std::chrono::steady_clock::now() + kPatience;
             messages(*shell).size() == reports_before && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(5ms);
        auto seen = messages(*shell);
        ASSERT_GT(seen.size(), reports_before) << step.name;
        EXPECT_EQ(seen[reports_before], step.first_report) << step.name;

        files.release(0, 24);
        running.join();
        EXPECT_EQ(files.arrivals(25).size(), 25u) << step.name;
        EXPECT_EQ(files.most_in_flight(), 10u) << step.name;
    }
}

// A big file added late starts before the small ones queued ahead of it, but large ones never take more than half
// of the slots: the small ones keep flowing.
TEST(TransferWindow, LargeFilesJumpTheQueueIntoHalfTheSlots) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> started;
    std::set<std::string> released;
    TransferWindow window(4);
    auto transfer = [&](std::string name) {
        return [&, name] {
            std::unique_lock lock(mutex);
            started.push_back(name);
            changed.notify_all();
            changed.wait_for(lock, kPatience, [&] { return released.count(name) > 0; });
            return true;
        };
    };
    auto started_count = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, kPatience, [&] { return started.size() >= count; });
        return started;
    };
    auto release = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        released.insert(name);
        changed.notify_all();
    };
    for (const char* name : {"a", "b", "c", "d"}) window.add(transfer(name), 10);
    started_count(4);  // every slot busy before the rest is queued
    for (const char* name : {"e", "f"}) window.add(transfer(name), 10);
    for (const char* name : {"BIG1", "BIG2", "BIG3"}) window.add(transfer(name), kLargeTransfer);
    // Each slot that frees starts the next: two big ones, then small ones while two big ones run.
    const std::pair<const char*, const char*> steps[] = {{"a", "BIG1"}, {"b", "BIG2"}, {"c", "e"}, {"d", "f"}, {"e", "BIG3"}};
    std::size_t count = 4;
    for (const auto& [ending, next] : steps) {
        release(ending);
        auto now = started_count(++count);
        ASSERT_EQ(now.size(), count) << ending;
        EXPECT_EQ(now.back(), next) << "after " << ending;
    }
    for (const char* name : {"f", "BIG1", "BIG2", "BIG3"}) release(name);
}

// Transfers that the test ends one by one, in the order it chooses: each waits for its verdict (bounded by the
// patience) and answers it. Records which ones started.
class ScriptedTransfers {
public:
    std::function<bool()> transfer(std::size_t index) {
        return [this, index] {
            std::unique_lock lock(mutex_);
            started_.insert(index);
            changed_.notify_all();
            changed_.wait_for(lock, kPatience, [&] { return verdicts_.count(index) > 0; });
            return verdicts_.count(index) > 0 && verdicts_[index];
        };
    }
    // Waits until the transfer has started (or the patience ran out).
    bool started(std::size_t index) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return started_.count(index) > 0; });
    }
    void end(std::size_t index, bool ok) {
        std::lock_guard lock(mutex_);
        verdicts_.emplace(index, ok);
        changed_.notify_all();
    }
    std::set<std::size_t> all_started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::size_t> started_;
    std::map<std::size_t, bool> verdicts_;
};

// The order in which transfers end decides what a failure drops. Each row queues `queued` transfers in a window of
// `width`, then plays its script: each `end` step waits until a transfer has started, ends it with its verdict and
// waits for its end to be told (a `started` step only waits for the start, an `add` step queues one more). Everything still waiting then succeeds, and the row
// checks how each ended and which ever started. A transfer that never starts ends "cancelled" at once, so a
// missing drop shows as a later transfer that starts and succeeds, whatever the threads' timing.
TEST(TransferWindow, AFailureDropsWhatComesAfterItAndOnlyThat) {
    using End = TransferEnd;
    struct Step {
        enum { started, end, add } what;
        std::size_t index;
        bool ok = false;
    };
    struct Row {
        const char* why;
        OnFailure on_failure;
        std::size_t width, queued;
        std::vector<Step> script;
        std::vector<End> ends;  // of every ticket, the added ones included
        std::set<std::size_t> started;
    };
    const Row rows[] = {
        {"one slot: the failure's slot goes to nobody", OnFailure::drop_later, 1, 3, {{Step::end, 0, false}},
         {End::failed, End::cancelled, End::cancelled}, {0}},
        {"a later failure drops the queue, the earlier transfer in flight runs on", OnFailure::drop_later, 2, 4,
         {{Step::end, 1, false}, {Step::end, 0, true}},
         {End::succeeded, End::failed, End::cancelled, End::cancelled}, {0, 1}},
        {"an earlier transfer that fails after a later one is told as failed too", OnFailure::drop_later, 2, 4,
         {{Step::end, 1, false}, {Step::end, 0, false}},
         {End::failed, End::failed, End::cancelled, End::cancelled}, {0, 1}},
        {"a later transfer already in flight is not ended by an earlier failure", OnFailure::drop_later, 2, 4,
         {{Step::started, 1}, {Step::end, 0, false}, {Step::end, 1, true}},
         {End::failed, End::succeeded, End::cancelled, End::cancelled}, {0, 1}},
        {"a success before the failure lets the next start as usual", OnFailure::drop_later, 2, 5,
         {{Step::end, 0, true}, {Step::end, 2, false}, {Step::end, 1, true}},
         {End::succeeded, End::succeeded, End::failed, End::cancelled, End::cancelled}, {0, 1, 2}},
        {"a transfer added after the failure never starts", OnFailure::drop_later, 2, 1,
         {{Step::end, 0, false}, {Step::add, 1}},
         {End::failed, End::cancelled}, {0}},
        {"without the rule a failure drops nothing", OnFailure::go_on, 1, 3,
         {{Step::end, 0, false}, {Step::add, 3}},
         {End::failed, End::succeeded, End::succeeded, End::succeeded}, {0, 1, 2, 3}},
    };
    for (const auto& row : rows) {
        ScriptedTransfers transfers;
        TransferWindow window(row.width, row.on_failure);
        std::vector<std::size_t> tickets;
        for (std::size_t i = 0; i < row.queued; ++i) tickets.push_back(window.add(transfers.transfer(i)));
        for (const auto& step : row.script) {
            if (step.what == Step::add) {
                tickets.push_back(window.add(transfers.transfer(step.index)));
                continue;
            }
            ASSERT_TRUE(transfers.started(step.index)) << row.why << ": " << step.index << " never started";
            if (step.what == Step::started) continue;
            transfers.end(step.index, step.ok);
            EXPECT_EQ(window.wait(tickets[step.index]), step.ok ? End::succeeded : End::failed) << row.why;
        }
        for (std::size_t i = 0; i < tickets.size(); ++i) transfers.end(i, true);
        std::vector<End> ends;
        for (auto ticket : tickets) ends.push_back(window.wait(ticket));
        EXPECT_EQ(ends, row.ends) << row.why;
        EXPECT_EQ(transfers.all_started(), row.started) << row.why;
    }
}

// A step that ends early (a library that no candidate serves) leaves nothing running and starts nothing more.
TEST(TransferWindow, DropsTransfersNotStartedWhenItEnds) {
    std::atomic<int> started{0}, ended{0};
    std::atomic<bool> go{false};
    std::thread releaser;
    {
        TransferWindow window(2);
        for (int i = 0; i < 6; ++i)
            window.add([&] {
                ++started;
                for (int spin = 0; spin < 5000 && !go; ++spin) std::this_thread::sleep_for(1ms);
                ++ended;
                return true;
            });
        for (int spin = 0; spin < 5000 && started < 2; ++spin) std::this_thread::sleep_for(1ms);
        // The two in flight end only after the window has begun to close.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(50ms);
            go = true;
        });
    }
    EXPECT_EQ(ended.load(), 2);  // waited for
    EXPECT_EQ(started.load(), 2);  // the four queued never started
    releaser.join();
}

}  // namespace
}  // namespace quarn
