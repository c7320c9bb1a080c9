/*
 * Builds and sends the launch-progress events of one launch and keeps the state behind them: the
 * steps under steps_mutex_, the byte counter as an atomic, the speed sample under sample_mutex_
 * and the last event under emit_mutex_. emit and the heartbeat in add_downloaded both go through
 * emit_locked, which measures a payload (a copy of the steps plus speed and eta from the sample)
 * and then records what it sent, so the heartbeat can repeat it. The free functions map a step's
 * done/total onto its kLaunchSteps range.
 */
#include "launcher/progress/progress_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn {

ordered_json to_json_value(const LaunchStep& step) {
    ordered_json out = ordered_json::object();
    out["name"] = step.name;
    out["status"] = step_status_text(step.status);
    if (step.percent) out["percent"] = *step.percent;
    return out;
}

ordered_json to_json_value(const LaunchProgress& progress) {
    ordered_json out = ordered_json::object();
    out["message"] = progress.message;
    out["percent"] = progress.percent;
    if (progress.indeterminate) out["indeterminate"] = true;
    ordered_json steps = ordered_json::array();
    for (const auto& step : progress.steps) steps.push_back(to_json_value(step));
    out["steps"] = std::move(steps);
    if (progress.speed) out["speed"] = *progress.speed;
    if (progress.eta) out["eta"] = *progress.eta;
    return out;
}

std::string serialize_launch_progress(const LaunchProgress& progress) { return to_json_text(to_json_value(progress)); }

// pending breaks out to the shared return, so any value outside the enum also reads as pending.
const char* step_status_text(StepStatus status) {
    switch (status) {
        case StepStatus::active: return "active";
        case StepStatus::done: return "done";
        case StepStatus::pending: break;
    }
    return "pending";
}

const std::vector<std::string>& launch_step_names() {
    // Built once, on the first call, and shared by every tracker afterwards.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& step : kLaunchSteps) out.emplace_back(step.name);
        return out;
    }();
    return names;
}

std::vector<LaunchStep> make_pending_steps(const std::vector<std::string>& names) {
    std::vector<LaunchStep> steps;
    steps.reserve(names.size());
    for (const auto& name : names) steps.push_back(LaunchStep{name, StepStatus::pending, std::nullopt});
    return steps;
}

ProgressTracker::ProgressTracker(AppHandle app, const std::vector<std::string>& step_names, MonotonicClock clock,
                                 std::optional<std::chrono::milliseconds> heartbeat)
    : app_(std::move(app)), steps_(make_pending_steps(step_names)), clock_(std::move(clock)), heartbeat_(heartbeat) {
    // An empty clock falls back to the steady clock, so clock_ can always be called.
    if (!clock_) clock_ = steady_monotonic_clock();
}

void ProgressTracker::set_status(std::size_t index, StepStatus status) {
    std::lock_guard lock(steps_mutex_);
    if (index >= steps_.size()) return;
    auto& step = steps_[index];
    step.status = status;
    // active keeps a percent that is already set, so a step reopened part-way does not drop to 0;
    // pending leaves the percent as it was.
    if (status == StepStatus::done) {
        step.percent = 100;
    } else if (status == StepStatus::active && !step.percent) {
        step.percent = 0;
    }
}

void ProgressTracker::set_percent(std::size_t index, std::uint32_t percent) {
    std::lock_guard lock(steps_mutex_);
    if (index >= steps_.size()) return;
    steps_[index].percent = std::min<std::uint32_t>(percent, 100);
}

std::vector<LaunchStep> ProgressTracker::steps() const {
    std::lock_guard lock(steps_mutex_);
    return steps_;
}

LaunchProgress ProgressTracker::measure(std::string_view message, std::uint32_t percent, bool indeterminate) {
    LaunchProgress progress;
    progress.message = std::string(message);
    progress.percent = percent;
    progress.indeterminate = indeterminate;
    progress.steps = steps();  // the steps lock is released before the sample lock is taken

    const auto now = clock_();
    const std::uint64_t bytes = downloaded_bytes();
    std::lock_guard lock(sample_mutex_);
    // The first measurement only seeds the sample; after that sample_percent_ moves only when an
    // interval closes, so eta spans the same time as speed.
    const bool first = !bytes_sample_.has_sample();
    auto interval = bytes_sample_.read(now, bytes);
    if (first) sample_percent_ = percent;
    if (!interval) return progress;  // the first event, or one within 0.2 s of the sample, which stays

    progress.speed = bytes_per_second(*interval);
    // Example: with the sample at 20 % and this event at 30 % two seconds later, the rate is 5 % a
    // second and 70 % remains, an eta of 14 s. A percent that did not grow gives no eta but still
    // moves the sample.
    if (percent > sample_percent_) {
        const double rate = static_cast<double>(percent - sample_percent_) / interval->seconds;
        const double remaining = percent >= 100 ? 0.0 : static_cast<double>(100 - percent);
        if (rate > 0) progress.eta = saturating_u64(remaining / rate);
    }
    sample_percent_ = percent;
    return progress;
}

void ProgressTracker::emit(std::string_view message, std::uint32_t percent, bool indeterminate) {
    std::lock_guard lock(emit_mutex_);
    emit_locked(message, percent, indeterminate);
}

void ProgressTracker::emit_locked(std::string_view message, std::uint32_t percent, bool indeterminate) {
    auto progress = measure(message, percent, indeterminate);
    // Without an app nothing is sent, but the event is still recorded as the last one, so
    // heartbeat timing keeps running.
    if (app_) app_->emit(kLaunchProgressEvent, serialize_launch_progress(progress));
    last_emit_at_ = clock_();
    last_message_ = std::string(message);
    last_percent_ = percent;
    last_indeterminate_ = indeterminate;
}

void ProgressTracker::add_downloaded(std::uint64_t bytes) {
    downloaded_.fetch_add(bytes, std::memory_order_relaxed);
    if (!heartbeat_) return;
    // A chunk that finds another thread sending goes on: that event carries its bytes.
    std::unique_lock lock(emit_mutex_, std::try_to_lock);
    // There is no heartbeat before the first explicit emit, since last_emit_at_ is still empty;
    // with the 500 ms heartbeat, a chunk arriving 600 ms after the last event repeats it.
    if (!lock.owns_lock() || !last_emit_at_ || clock_() - *last_emit_at_ < *heartbeat_) return;
    // Copied so the view handed to emit_locked does not refer to last_message_, which emit_locked
    // reassigns.
    const std::string message = last_message_;
    emit_locked(message, last_percent_, last_indeterminate_);
}

void ProgressTracker::emit_in_step(LaunchStepIndex step, std::string_view message, std::uint64_t done,
                                   std::uint64_t total) {
    // step indexes kLaunchSteps without a range test, so it must be one of the eight
    // LaunchStepIndex values.
    const auto& row = kLaunchSteps[step];
    emit(message, overall_percent(row.from, row.to, done, total));
}

void ProgressTracker::report_step(LaunchStepIndex step, std::string_view message, std::uint64_t done,
                                  std::uint64_t total) {
    set_percent(step, step_percent(done, total));
    emit_in_step(step, message, done, total);
}

std::uint32_t overall_percent(std::uint32_t from, std::uint32_t to, std::uint64_t done, std::uint64_t total) {
    // Example: the game-libraries row, 18 to 35, with 3 of 7 done gives 18 + trunc(17 × 0.43) =
    // 25; a done beyond total holds at 35.
    const double r = static_cast<double>(done) / static_cast<double>(total == 0 ? 1 : total);
    const double span = to < from ? 0.0 : static_cast<double>(to - from);
    const double value = static_cast<double>(from) + std::trunc(span * std::min(r, 1.0));
    return static_cast<std::uint32_t>(std::min(value, 100.0));
}

std::uint32_t step_percent(std::uint64_t done, std::uint64_t total) {
    const double r = static_cast<double>(done) / static_cast<double>(total == 0 ? 1 : total);
    // Example: 1 of 3 gives trunc(33.3) = 33; a done above total clamps to 100.
    return static_cast<std::uint32_t>(std::clamp(std::trunc(100.0 * r), 0.0, 100.0));
}

}  // namespace quarn
