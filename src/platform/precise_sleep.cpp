// The sleep that is never shorter than asked.
#include "platform/precise_sleep.hpp"

namespace tapsmith::platform {

namespace {

// `ms` milliseconds in counts, rounded up, without overflow for any frequency below 2^40.
std::int64_t counts_of_ms(std::int64_t frequency, std::uint32_t ms) {
    return frequency / 1000 * ms + (frequency % 1000 * ms + 999) / 1000;
}

// `counts` in microseconds, rounded up.
std::int64_t us_of_counts(std::int64_t frequency, std::int64_t counts) {
    return counts / frequency * 1'000'000 + (counts % frequency * 1'000'000 + frequency - 1) / frequency;
}

}  // namespace

std::int64_t sleep_at_least(SleepTimer& timer, std::int64_t frequency, std::uint32_t ms, std::int64_t spin_us) {
    const std::int64_t start = timer.counter();
    const std::int64_t wanted = counts_of_ms(frequency, ms);
    for (;;) {
        const std::int64_t passed = timer.counter() - start;
        if (passed >= wanted) return passed;
        const std::int64_t left_us = us_of_counts(frequency, wanted - passed);
        if (left_us > spin_us) timer.wait_us(left_us - spin_us);
    }
}

}  // namespace tapsmith::platform
