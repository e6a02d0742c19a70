// Clock: the precise counter, the timer resolution and sleeping, behind an interface that
// tests replace with a fake.
#pragma once

#include <cstdint>

namespace tapsmith::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Counts per second of `counter`; false when no high-resolution counter is present.
    virtual bool counter_frequency(std::int64_t& frequency) = 0;
    // The monotonic counter.
    virtual std::int64_t counter() = 0;
    // Sleeps at least `ms` milliseconds.
    virtual void sleep_ms(std::uint32_t ms) = 0;
    // Raise the timer resolution to 1 ms; every begin is paired with one end.
    virtual void begin_timer_period() = 0;
    virtual void end_timer_period() = 0;
};

// POSIX: CLOCK_MONOTONIC with a frequency of 1e9, nanosleep, and a no-op timer period.
// Windows: QueryPerformanceCounter; the sleep on a high-resolution waitable timer, and the
// counter read for its last part and after an early wake (sleep_at_least); the timer period
// of timeBeginPeriod and timeEndPeriod, for the system's own waits. Not copied: it may own the
// system's timer.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    bool counter_frequency(std::int64_t& frequency) override;
    std::int64_t counter() override;
    void sleep_ms(std::uint32_t ms) override;
    void begin_timer_period() override;
    void end_timer_period() override;

private:
    // Windows's alone (the POSIX clock needs no state)
    [[maybe_unused]] void* timer_ = nullptr;       // the waitable timer; null where there is none
    [[maybe_unused]] std::int64_t frequency_ = 0;  // the counter's frequency, read once
};

}  // namespace tapsmith::platform
