// The Linux clock: CLOCK_MONOTONIC and nanosleep.
#include "platform/clock.hpp"

#include <cerrno>
#include <ctime>

namespace tapsmith::platform {

SystemClock::SystemClock() = default;

SystemClock::~SystemClock() = default;

void SystemClock::begin_timer_period() {}

void SystemClock::end_timer_period() {}

bool SystemClock::counter_frequency(std::int64_t& frequency) {
    frequency = 1'000'000'000;
    return true;
}

std::int64_t SystemClock::counter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SystemClock::sleep_ms(std::uint32_t ms) {
    timespec want{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    while (nanosleep(&want, &want) != 0 && errno == EINTR) {
    }
}

}  // namespace tapsmith::platform
