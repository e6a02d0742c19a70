// The Windows clock: QueryPerformanceCounter, a high-resolution waitable timer and the
// multimedia timer period.
#include "platform/clock.hpp"

#include <windows.h>

#include <mmsystem.h>

#include "platform/precise_sleep.hpp"

// Windows 10 1803 and later; older headers do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tapsmith::platform {

namespace {

// The timer for all but the last of a sleep: its wakes come within about half a millisecond.
constexpr std::int64_t spin_us = 500;

class WaitableTimer final : public SleepTimer {
public:
    explicit WaitableTimer(HANDLE timer) : timer_(timer) {}
    std::int64_t counter() override {
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        return now.QuadPart;
    }
    void wait_us(std::int64_t us) override {
        if (timer_ == nullptr) {
            ::Sleep(static_cast<DWORD>(us / 1000));
            return;
        }
        LARGE_INTEGER due{};
        due.QuadPart = -us * 10;  // relative, in 100 ns
        if (::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) ::WaitForSingleObject(timer_, INFINITE);
        else ::Sleep(static_cast<DWORD>(us / 1000));
    }

private:
    HANDLE timer_;
};

}  // namespace

SystemClock::SystemClock() {
    LARGE_INTEGER frequency{};
    if (::QueryPerformanceFrequency(&frequency)) frequency_ = frequency.QuadPart;
    // A system without the high-resolution kind gives a timer of the ordinary resolution.
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    timer_ = timer;
}

SystemClock::~SystemClock() {
    if (timer_ != nullptr) ::CloseHandle(static_cast<HANDLE>(timer_));
}

bool SystemClock::counter_frequency(std::int64_t& frequency) {
    frequency = frequency_;
    return frequency_ > 0;
}

std::int64_t SystemClock::counter() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void SystemClock::sleep_ms(std::uint32_t ms) {
    if (frequency_ <= 0) {
        ::Sleep(ms);
        return;
    }
    WaitableTimer timer(static_cast<HANDLE>(timer_));
    sleep_at_least(timer, frequency_, ms, spin_us);
}

void SystemClock::begin_timer_period() { ::timeBeginPeriod(1); }

void SystemClock::end_timer_period() { ::timeEndPeriod(1); }

}  // namespace tapsmith::platform
