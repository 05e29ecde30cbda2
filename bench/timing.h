#pragma once
// The timing of every benchmark: one monotonic clock, durations in milliseconds or
// microseconds as doubles, and the median of a run's samples.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

inline double msSince(Clock::time_point start) {
    return ms(Clock::now() - start);
}

// The middle sample (of an even count the upper of the two middle ones); 0 without samples.
inline double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace bench
