/*
 * RateSampler keeps the last (instant, count) sample, and read() hands out an interval only once
 * at least 0.2 s have passed since it. bytes_per_second then turns an interval into a rate through
 * saturating_u64.
 */
#include "lib/rate_sampler.hpp"

#include <algorithm>
#include <limits>

namespace quarn {

namespace {
constexpr double kSampleSeconds = 0.2;
}  // namespace

MonotonicClock steady_monotonic_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

std::optional<SampledInterval> RateSampler::read(std::chrono::steady_clock::time_point now, std::uint64_t count) {
    if (!sample_) {
        sample_ = Sample{now, count};
        return std::nullopt;
    }
    const auto elapsed_ns =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now - sample_->at).count());
    const double seconds = static_cast<double>(elapsed_ns) / 1e9;
    if (seconds < kSampleSeconds) return std::nullopt;
    SampledInterval interval{seconds, sample_->count, count};
    sample_ = Sample{now, count};
    return interval;
}

std::optional<std::uint64_t> bytes_per_second(const SampledInterval& interval) {
    if (interval.to <= interval.from) return std::nullopt;
    // From 1000 to 1500 over 0.25 s gives 500 / 0.25 = 2000.
    return saturating_u64(static_cast<double>(interval.to - interval.from) / interval.seconds);
}

std::uint64_t saturating_u64(double value) {
    // The negated test also sends NaN to 0.
    if (!(value > 0)) return 0;
    // At or above this bound the cast would be undefined, so the largest value is returned
    // instead.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace quarn
