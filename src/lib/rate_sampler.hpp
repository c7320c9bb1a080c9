#pragma once
// The speed sampling of every progress report (downloads and launches): a sample of an instant and a byte count
// that moves on only when an interval of at least 0.2 s closes, so a speed is measured at most five times a
// second and always over at least 0.2 s.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quarn {

// A monotonic clock; tests inject their own to drive the sampling.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
MonotonicClock steady_monotonic_clock();

struct SampledInterval {
    double seconds = 0;                   // at least 0.2
    std::uint64_t from = 0, to = 0;       // the counts at both ends
};

class RateSampler {
public:
    RateSampler() = default;  // no sample yet: the first reading becomes it
    RateSampler(std::chrono::steady_clock::time_point at, std::uint64_t count) : sample_(Sample{at, count}) {}

    // When at least 0.2 s have passed since the sample, answers the interval and moves the sample to (now,
    // count); otherwise answers none and leaves the sample where it was. Without a sample, (now, count) becomes
    // it and none is answered.
    std::optional<SampledInterval> read(std::chrono::steady_clock::time_point now, std::uint64_t count);
    bool has_sample() const { return sample_.has_value(); }

private:
    struct Sample {
        std::chrono::steady_clock::time_point at;
        std::uint64_t count = 0;
    };
    std::optional<Sample> sample_;
};

// Bytes per second over the interval, truncated toward zero (0 when they grew by too little); none when the
// count did not grow.
std::optional<std::uint64_t> bytes_per_second(const SampledInterval& interval);

// Truncates toward zero; negative gives 0, 2^64 and above give the largest value.
std::uint64_t saturating_u64(double value);

}  // namespace quarn
