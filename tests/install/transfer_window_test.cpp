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
