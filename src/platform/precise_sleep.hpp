// A sleep that is never shorter than asked, over a system timer that may wake early: the timer
// for most of it, the counter read until the rest has passed.
#pragma once

#include <cstdint>

namespace tapsmith::platform {

// What the sleep needs of the system; tests give a fake.
class SleepTimer {
public:
    virtual ~SleepTimer() = default;
    // The monotonic counter.
    virtual std::int64_t counter() = 0;
    // Waits about `us` microseconds (> 0); it may return early or late.
    virtual void wait_us(std::int64_t us) = 0;
};

// Sleeps until the counter, running at `frequency` counts a second (> 0), has moved on by at
// least `ms` milliseconds from the call: `timer` waits while more than `spin_us` microseconds
// are left, always for what is left less `spin_us`; the last `spin_us` and whatever an early
// wake leaves are spent reading the counter. Returns the counts it slept.
std::int64_t sleep_at_least(SleepTimer& timer, std::int64_t frequency, std::uint32_t ms, std::int64_t spin_us);

}  // namespace tapsmith::platform
