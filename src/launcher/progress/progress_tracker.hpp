#pragma once
// The progress of one launch, reported to the page as "launch-progress" events. One tracker per launch: the
// launch creates it with the eight steps pending, the install pipeline and the Java provisioning advance it, and
// the download code adds the bytes it receives to its counter. Every member may be called from any thread;
// nothing here fails towards its caller.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json_read.hpp"
#include "lib/rate_sampler.hpp"
#include "lib/shell.hpp"

namespace quarn {

inline constexpr const char* kLaunchProgressEvent = "launch-progress";

// Step indices of a launch's tracker: positions in kLaunchSteps.
enum LaunchStepIndex : std::size_t {
    kStepJava = 0,
    kStepManifest = 1,
    kStepMinecraft = 2,
    kStepGameLibraries = 3,
    kStepForgeInstaller = 4,
    kStepForgeLibraries = 5,
    kStepNatives = 6,
    kStepAssets = 7,
};

// The steps of a launch, in the order the page lists them, each with the range of the overall percent that it
// reports in: it starts at `from` and has ended at `to`.
struct LaunchStepRow {
    LaunchStepIndex index;
    const char* name;
    std::uint32_t from;
    std::uint32_t to;
};
inline constexpr LaunchStepRow kLaunchSteps[] = {
    {kStepJava, "Загрузка Java", 2, 10},
    {kStepManifest, "Манифест", 12, 14},
    {kStepMinecraft, "Загрузка Minecraft", 14, 18},
    {kStepGameLibraries, "Библиотеки Minecraft", 18, 35},
    {kStepForgeInstaller, "Forge установщик", 35, 50},
    {kStepForgeLibraries, "Библиотеки Forge", 50, 70},
    {kStepNatives, "Нативные библиотеки", 70, 75},
    {kStepAssets, "Ассеты", 75, 95},
};
// After the steps: the install has ended, then the game starts.
inline constexpr std::uint32_t kInstalledPercent = 96;
inline constexpr std::uint32_t kStartingPercent = 98;

enum class StepStatus { pending, active, done };

// "pending", "active" or "done": the texts the page reads.
const char* step_status_text(StepStatus status);

struct LaunchStep {
    std::string name;
    StepStatus status = StepStatus::pending;
    std::optional<std::uint32_t> percent;  // absent until a caller sets one
};

struct LaunchProgress {
    std::string message;
    std::uint32_t percent = 0;
    bool indeterminate = false;  // written only when true
    std::vector<LaunchStep> steps;
    std::optional<std::uint64_t> speed;  // bytes per second
    std::optional<std::uint64_t> eta;    // seconds
};

// {"name","status"[,"percent"]}; the percent key is left out while the step has none.
ordered_json to_json_value(const LaunchStep& step);
// Compact JSON with the keys message, percent, indeterminate, steps, speed, eta; absent values left out.
ordered_json to_json_value(const LaunchProgress& progress);
std::string serialize_launch_progress(const LaunchProgress& progress);

// The names of kLaunchSteps in order: "Загрузка Java" ... "Ассеты".
const std::vector<std::string>& launch_step_names();
std::vector<LaunchStep> make_pending_steps(const std::vector<std::string>& names);

class ProgressTracker {
public:
    // The named steps pending, the counter at 0 and no sample. Emits nothing. With a heartbeat, bytes that keep
    // coming repeat the last event (add_downloaded); without one, only the events asked for go out.
    ProgressTracker(AppHandle app, const std::vector<std::string>& step_names, MonotonicClock clock = {},
                    std::optional<std::chrono::milliseconds> heartbeat = std::nullopt);

    // done also sets the percent to 100; active sets it to 0 when the step has none. An index beyond the
    // steps does nothing.
    void set_status(std::size_t index, StepStatus status);
    // Stores min(percent, 100); the status is untouched.
    void set_percent(std::size_t index, std::uint32_t percent);
    // Sends exactly one "launch-progress" event. speed and eta are present only when this event closes a sampling
    // interval of at least 0.2 s in which the bytes, respectively the percent, grew.
    void emit(std::string_view message, std::uint32_t percent, bool indeterminate = false);
    // emit at the overall percent `done` of `total` into the step's range (overall_percent of its row).
    void emit_in_step(LaunchStepIndex step, std::string_view message, std::uint64_t done, std::uint64_t total);
    // The step's own percent set to step_percent(done, total), then emit_in_step.
    void report_step(LaunchStepIndex step, std::string_view message, std::uint64_t done, std::uint64_t total);

    // The downloaded-bytes counter: only ever increased, by one atomic addition per file or received chunk.
    // With a heartbeat, while bytes keep coming and no event has gone out for that long, the last event goes out
    // again (its message and percent, the steps as they stand, a fresh measurement): a large file or a slow line
    // would otherwise send nothing for seconds, and the page would take the silence for a stall.
    void add_downloaded(std::uint64_t bytes);
    // The launch's heartbeat.
    static constexpr std::chrono::milliseconds kHeartbeat{500};
    std::uint64_t downloaded_bytes() const { return downloaded_.load(std::memory_order_relaxed); }

    std::vector<LaunchStep> steps() const;

private:
    // The payload of one event: the step snapshot, then speed and eta from the sample, which it moves on.
    LaunchProgress measure(std::string_view message, std::uint32_t percent, bool indeterminate);
    // Measures and sends one event; the caller holds emit_mutex_.
    void emit_locked(std::string_view message, std::uint32_t percent, bool indeterminate);

    AppHandle app_;
    mutable std::mutex steps_mutex_;
    std::vector<LaunchStep> steps_;
    std::atomic<std::uint64_t> downloaded_{0};
    std::mutex sample_mutex_;
    RateSampler bytes_sample_;
    std::uint32_t sample_percent_ = 0;  // the overall percent at the sample
    MonotonicClock clock_;
    std::optional<std::chrono::milliseconds> heartbeat_;
    // The last event sent, for the heartbeat; events go out one at a time, so none overtakes another.
    std::mutex emit_mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_emit_at_;
    std::string last_message_;
    std::uint32_t last_percent_ = 0;
    bool last_indeterminate_ = false;
};

using ProgressTrackerPtr = std::shared_ptr<ProgressTracker>;

// The percent arithmetic the steps share: `from` + (to - from, 0 when to < from) × min(done/total, 1), truncated,
// at most 100. total 0 counts as 1.
std::uint32_t overall_percent(std::uint32_t from, std::uint32_t to, std::uint64_t done, std::uint64_t total);
// 100 × done/total truncated, held to 0..100; total 0 counts as 1.
std::uint32_t step_percent(std::uint64_t done, std::uint64_t total);

}  // namespace quarn
