// FakeClock: a clock whose counter advances only when it is read or slept on.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.hpp"

namespace tapsmith::testing {

class FakeClock : public platform::Clock {
public:
    bool has_counter = true;
    std::int64_t frequency = 1'000'000;  // one count per microsecond
    std::int64_t now = 0;
    std::int64_t step_per_read = 1;  // each counter read moves time on by this much
    std::vector<std::string> calls;  // "sleep 8", "begin", "end", counted reads
    std::int64_t reads = 0;

    bool counter_frequency(std::int64_t& f) override {
        f = frequency;
        return has_counter;
    }
    std::int64_t counter() override {
        ++reads;
        now += step_per_read;
        return now;
    }
    void sleep_ms(std::uint32_t ms) override {
        calls.push_back("sleep " + std::to_string(ms));
        now += static_cast<std::int64_t>(ms) * frequency / 1000;
    }
    void begin_timer_period() override { calls.emplace_back("begin"); }
    void end_timer_period() override { calls.emplace_back("end"); }
};

}  // namespace tapsmith::testing
