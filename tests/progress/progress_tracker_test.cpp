/*
 * Drives ProgressTracker through a RecordingShell and a hand-moved clock, checking the
 * launch-progress events it emits. Each emit sends the message, the percent, an indeterminate flag
 * only when true and a snapshot of the steps. It adds speed and ETA only when enough time has
 * passed since the previous sample (not after 0.1 s, but after 0.2 s) and the bytes grew. Once
 * that interval is long enough, the sample moves to the new emit even when no speed results or
 * delivery fails. Steps hold a status and an optional percent clamped to 100. The free functions
 * map a count of finished items onto a percent range.
 */
#include "launcher/progress/progress_tracker.hpp"

#include <gtest/gtest.h>

#include "recording_shell.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using test::RecordingShell;

// A clock the test moves by hand.
struct ManualClock {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    MonotonicClock fn() {
        // The lambda captures this and reads now at every call, so moving now moves the tracker's
        // time; the clock must outlive any tracker holding this function.
        return [this] { return now; };
    }
};

struct TrackerFixture : ::testing::Test {
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    ManualClock clock;
    // Declared after shell and clock, so both exist when the tracker is built and are destroyed
    // only after it.
    ProgressTrackerPtr tracker = std::make_shared<ProgressTracker>(shell, launch_step_names(), clock.fn());

    // Gives the most recent launch-progress event as JSON; callers must have emitted at least one.
    ordered_json last() const { return shell->events(kLaunchProgressEvent).back().json(); }
};

TEST_F(TrackerFixture, FirstEventCarriesPendingStepsAndNoMeasurement) {
    // Bytes counted before the first emit give no speed in it: the first payload carries only
    // message, percent and steps.
    tracker->add_downloaded(5000);
    tracker->emit("Загрузка манифеста...", 12);
    auto events = shell->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "launch-progress");
    // The payload is compared byte for byte, so the key order and the eight step names in their
    // order are all checked.
    EXPECT_EQ(events[0].payload,
              R"({"message":"Загрузка манифеста...","percent":12,"steps":[)"
              R"({"name":"Загрузка Java","status":"pending"},{"name":"Манифест","status":"pending"},)"
              R"({"name":"Загрузка Minecraft","status":"pending"},{"name":"Библиотеки Minecraft","status":"pending"},)"
              R"({"name":"Forge установщик","status":"pending"},{"name":"Библиотеки Forge","status":"pending"},)"
              R"({"name":"Нативные библиотеки","status":"pending"},{"name":"Ассеты","status":"pending"}]})");
}

TEST_F(TrackerFixture, IndeterminateKeyOnlyWhenTrueAndAfterPercent) {
    tracker->set_status(1, StepStatus::active);
    tracker->emit("a", 35, true);
    tracker->emit("b", 36);
    auto events = shell->events();
    // The first 45 characters pin the key order: indeterminate comes right after percent, and the
    // prefix ends at the t of true.
    EXPECT_EQ(events[0].payload.substr(0, 45), R"({"message":"a","percent":35,"indeterminate":t)");
    EXPECT_FALSE(events[1].json().contains("indeterminate"));
    // Step 1 was set active with no percent, so the event shows its percent as 0.
    EXPECT_EQ(events[0].json()["steps"][1].dump(), R"({"name":"Манифест","status":"active","percent":0})");
}

TEST_F(TrackerFixture, StatusAndPercentRules) {
    struct Row {
        const char* why;
        std::optional<std::uint32_t> before;
        StepStatus status;
        std::optional<std::uint32_t> after;
    };
    const Row rows[] = {
        {"done fills the step", std::nullopt, StepStatus::done, 100},
        {"done overrides a partial percent", 37, StepStatus::done, 100},
        {"active keeps an existing percent", 37, StepStatus::active, 37},
        {"active starts an unset percent at 0", std::nullopt, StepStatus::active, 0},
        {"pending changes only the status", std::nullopt, StepStatus::pending, std::nullopt},
        {"pending keeps the percent", 12, StepStatus::pending, 12},
    };
    for (const auto& row : rows) {
        // Builds a fresh one-step tracker for each row with no shell; nothing is emitted, so only
        // the step state is read.
        ProgressTracker t(nullptr, {"x"});
        if (row.before) t.set_percent(0, *row.before);
        t.set_status(0, row.status);
        auto steps = t.steps();
        EXPECT_EQ(steps[0].status, row.status) << row.why;
        EXPECT_EQ(steps[0].percent, row.after) << row.why;
    }

    // 250 is clamped to 100.
    tracker->set_percent(2, 250);
    EXPECT_EQ(tracker->steps()[2].percent, 100u);
    // An index beyond the eight steps is ignored without a fault.
    tracker->set_status(8, StepStatus::done);
    tracker->set_percent(8, 5);
    auto steps = tracker->steps();
    ASSERT_EQ(steps.size(), 8u);
    // Only step 2 got a percent, so the ignored calls on index 8 changed none of the other steps.
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (i != 2) {
            EXPECT_FALSE(steps[i].percent.has_value()) << i;
        }
}

TEST_F(TrackerFixture, EventsKeepSnapshotOfSteps) {
    tracker->set_status(3, StepStatus::active);
    tracker->emit("x", 18);
    // Changing the step after the emit must not alter the event already recorded.
    tracker->set_status(3, StepStatus::done);
    EXPECT_EQ(shell->events()[0].json()["steps"][3]["status"], "active");
}

TEST_F(TrackerFixture, SpeedAndEtaFromTheLastSample) {
    tracker->emit("s", 20);  // the first sample at t0, 0 bytes, 20 %
    tracker->add_downloaded(1'000'000);
    clock.now += 500ms;
    tracker->emit("m", 30);
    auto e = last();
    // 1,000,000 bytes over 0.5 s gives 2,000,000 bytes per second; 70 points at 20 per second is
    // 3.5, so the ETA is cut to whole seconds.
    EXPECT_EQ(e["speed"], 2'000'000u);
    EXPECT_EQ(e["eta"], 3u);  // 70 points at 20 points per second
    std::vector<std::string> keys;
    for (const auto& item : e.items()) keys.push_back(item.key());
    // Speed and eta come after steps in the emitted object.
    EXPECT_EQ(keys, (std::vector<std::string>{"message", "percent", "steps", "speed", "eta"}));
}

TEST_F(TrackerFixture, ShortIntervalsKeepTheSample) {
    tracker->emit("s", 10);
    tracker->add_downloaded(1000);
    clock.now += 100ms;
    tracker->emit("too soon", 20);
    // After only 0.1 s nothing is measured, and the sample stays at the 10 % emit.
    EXPECT_FALSE(last().contains("speed"));
    EXPECT_FALSE(last().contains("eta"));

    // 0.15 s later the interval since the first sample is 0.25 s: measured from there, not from the 0.1 s event.
    tracker->add_downloaded(1500);
    clock.now += 150ms;
    tracker->emit("measured", 20);
    EXPECT_EQ(last()["speed"], 10'000u);  // 2500 bytes in 0.25 s
    EXPECT_EQ(last()["eta"], 2u);         // 80 points at 40 points per second
}

TEST_F(TrackerFixture, NoGrowthStillMovesTheSample) {
    tracker->add_downloaded(100);
    tracker->emit("s", 40);
    clock.now += 500ms;
    // 0.5 s passed but neither bytes nor percent grew, so there is no speed or ETA, yet the sample
    // moves to this emit.
    tracker->emit("flat", 40);
    EXPECT_FALSE(last().contains("speed"));
    EXPECT_FALSE(last().contains("eta"));

    // Had the sample stayed at t0 this would measure over 0.7 s.
    tracker->add_downloaded(400);
    clock.now += 200ms;
    tracker->emit("next", 50);
    // 400 bytes in 0.2 s is 2000 bytes per second.
    EXPECT_EQ(last()["speed"], 2000u);
    EXPECT_EQ(last()["eta"], 1u);  // 50 points at 50 points per second
}

TEST_F(TrackerFixture, FallingPercentGivesNoEtaButReplacesTheSample) {
    tracker->emit("s", 60);
    clock.now += 300ms;
    tracker->add_downloaded(300);
    // The percent fell from 60 to 50: speed is still measured, at 300 bytes in 0.3 s, but no ETA
    // is given.
    tracker->emit("down", 50);
    EXPECT_EQ(last()["speed"], 1000u);
    EXPECT_FALSE(last().contains("eta"));
    clock.now += 250ms;
    tracker->emit("up", 55);  // measured against 50, not 60
    EXPECT_EQ(last()["eta"], 2u);       // 45 points at 20 points per second
}

TEST_F(TrackerFixture, PercentAtOrAbove100GivesZeroEta) {
    tracker->emit("s", 90);
    clock.now += 1s;
    // At 100 % no points remain, so the ETA is 0 whatever the rate.
    tracker->emit("end", 100);
    EXPECT_EQ(last()["eta"], 0u);
}

TEST_F(TrackerFixture, FailedDeliveryIsDroppedAndTheSampleMovesAnyway) {
    // Events are dropped while deliveries fail and are not kept for later, which is why only one
    // event is recorded in the end.
    shell->fail_deliveries(true);
    tracker->emit("lost", 10);
    clock.now += 500ms;
    tracker->add_downloaded(50);
    tracker->emit("lost too", 20);  // closes the interval even though nobody saw it
    shell->fail_deliveries(false);
    clock.now += 200ms;
    tracker->add_downloaded(100);
    tracker->emit("seen", 30);
    EXPECT_EQ(shell->events().size(), 1u);
    // 100 bytes in the 0.2 s since the undelivered emit is 500 bytes per second; the 50 bytes
    // before it belong to the interval that emit closed.
    EXPECT_EQ(last()["speed"], 500u);
    EXPECT_EQ(last()["eta"], 1u);  // 70 points at 50 points per second
}

// A slow line between two reports: the bytes send the last event again once every heartbeat, with a fresh
// measurement; bytes before the first event, or within a heartbeat of the last one, send nothing, and an
// event after the line went quiet measures no speed.
TEST_F(TrackerFixture, BytesBetweenReportsSendTheLastEventAgainEachHeartbeat) {
    // Rebuilt with the heartbeat as a fourth argument; the fixture's tracker is built without one.
    tracker = std::make_shared<ProgressTracker>(shell, launch_step_names(), clock.fn(), ProgressTracker::kHeartbeat);
    tracker->add_downloaded(10);
    // Bytes before any emit send nothing, even with a heartbeat.
    EXPECT_TRUE(shell->events().empty());
    tracker->set_status(kStepAssets, StepStatus::active);
    tracker->emit("Ассеты: 10/100", 80);
    for (int i = 0; i < 20; ++i) {  // 2 s of 64 KB/s in pieces a tenth of a second apart
        clock.now += 100ms;
        tracker->add_downloaded(6554);
    }
    auto events = shell->events(kLaunchProgressEvent);
    // The emit plus one resend per heartbeat: 2 s of pieces give four resends, one every 0.5 s.
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i = 1; i < events.size(); ++i) {
        auto e = events[i].json();
        EXPECT_EQ(e["message"], "Ассеты: 10/100") << i;
        EXPECT_EQ(e["percent"], 80) << i;
        EXPECT_EQ(e["steps"][kStepAssets]["status"], "active") << i;
        EXPECT_EQ(e["speed"], 65540u) << i;  // 5 pieces in 0.5 s
    }
    // After 5 s without bytes, the next emit is still sent but measures no speed.
    clock.now += 5s;
    tracker->emit("Ассеты: 20/100", 81);
    EXPECT_FALSE(last().contains("speed"));
    EXPECT_EQ(shell->events().size(), 6u);
}

// overall_percent maps done of total onto from..to and truncates: 18 + 17·5/12 = 25.08 gives 25.
// step_percent is 100·done/total truncated, so 500/12 gives 41. A zero total counts as one, done
// beyond total holds at to and 100, a reversed range stays at from, and no result passes 100.
TEST(ProgressArithmetic, ReportsOfTheSteps) {
    struct Row {
        const char* why;
        std::uint32_t from, to;
        std::uint64_t done, total;
        std::uint32_t overall, step;
    };
    const Row rows[] = {
        {"12 game libraries, 5th", 18, 35, 5, 12, 25, 41},
        {"12 game libraries, 10th", 18, 35, 10, 12, 32, 83},
        {"12 game libraries, last", 18, 35, 12, 12, 35, 100},
        {"12 Forge libraries, 5th", 50, 70, 5, 12, 58, 41},
        {"12 Forge libraries, 10th", 50, 70, 10, 12, 66, 83},
        {"4 natives, 1st", 70, 75, 1, 4, 71, 25},
        {"4 natives, 3rd", 70, 75, 3, 4, 73, 75},
        {"4 natives, last", 70, 75, 4, 4, 75, 100},
        {"25 assets, first batch", 75, 95, 10, 25, 83, 40},
        {"25 assets, second batch", 75, 95, 20, 25, 91, 80},
        {"25 assets, last batch", 75, 95, 25, 25, 95, 100},
        {"an empty list counts as one", 18, 35, 0, 0, 18, 0},
        {"past the total holds at the end", 18, 35, 7, 5, 35, 100},
        {"a reversed range adds nothing", 40, 30, 3, 4, 40, 75},
        {"never beyond 100", 98, 120, 1, 1, 100, 100},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(overall_percent(row.from, row.to, row.done, row.total), row.overall) << row.why;
        EXPECT_EQ(step_percent(row.done, row.total), row.step) << row.why;
    }
}

}  // namespace
}  // namespace quarn
