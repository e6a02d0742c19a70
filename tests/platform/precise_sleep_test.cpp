// The sleep that is never shorter than asked, over a fake timer that wakes early, on time or
// late, at the frequencies Windows's performance counter has.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/precise_sleep.hpp"

namespace tapsmith::platform {
namespace {

// A counter that moves only when the sleep waits (by `wake` thousandths of what it asked) or
// reads it (by `per_read` counts: the spin).
class FakeTimer final : public SleepTimer {
public:
    FakeTimer(std::int64_t frequency, std::int64_t wake, std::int64_t per_read)
        : frequency_(frequency), wake_(wake), per_read_(per_read) {}
    std::int64_t counter() override {
        now_ += per_read_;
        ++reads;
        return now_;
    }
    void wait_us(std::int64_t us) override {
        asked.push_back(us);
        now_ += us * frequency_ / 1'000'000 * wake_ / 1000;
    }
    std::vector<std::int64_t> asked;
    int reads = 0;
    std::int64_t now() const { return now_; }

private:
    std::int64_t frequency_;
    std::int64_t wake_;
    std::int64_t per_read_;
    std::int64_t now_ = 1'000'000;
};

TEST(PreciseSleep, never_returns_before_the_time_asked_and_spins_only_the_rest) {
    struct Case {
        const char* what;
        std::int64_t frequency;
        std::uint32_t ms;
        std::int64_t wake;      // thousandths of the asked wait the timer really waits
        std::int64_t per_read;  // counts a read of the counter takes
    };
    const Case cases[] = {
        {"on time, 10 MHz", 10'000'000, 5, 1000, 10},
        {"on time, the old 3.579545 MHz counter", 3'579'545, 7, 1000, 3},
        {"early by half, 10 MHz", 10'000'000, 20, 500, 10},
        {"never waiting at all", 10'000'000, 3, 0, 100},
        {"late by a fifth, 1 GHz", 1'000'000'000, 2, 1200, 50},
        {"one millisecond at 24 MHz", 24'000'000, 1, 1000, 24},
        {"nothing", 10'000'000, 0, 1000, 10},
    };
    constexpr std::int64_t spin_us = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTimer timer(c.frequency, c.wake, c.per_read);
        const std::int64_t start = timer.now();
        const std::int64_t slept = sleep_at_least(timer, c.frequency, c.ms, spin_us);
        const std::int64_t wanted = (c.frequency * c.ms + 999) / 1000;
        EXPECT_GE(slept, wanted);
        EXPECT_GE(timer.now() - start, wanted);
        // the timer is never asked for more than what is left less the spin
        std::int64_t waited_us = 0;
        for (const std::int64_t us : timer.asked) {
            EXPECT_GT(us, 0);
            waited_us += us;
        }
        if (c.wake >= 1000) {
            EXPECT_LE(waited_us, std::int64_t{c.ms} * 1000 - spin_us * (c.ms > 0 ? 1 : 0));
        }
        // an early timer is asked again for what its early wake left, not spun through
        if (c.wake == 500) {
            EXPECT_GT(timer.asked.size(), 1u);
        }
        if (c.ms * 1000 > spin_us && c.wake > 0) {
            EXPECT_FALSE(timer.asked.empty());
        }
    }
}

TEST(PreciseSleep, a_wait_shorter_than_the_spin_is_all_spin) {
    FakeTimer timer(10'000'000, 1000, 100);
    sleep_at_least(timer, 10'000'000, 1, 2000);
    EXPECT_TRUE(timer.asked.empty());
    EXPECT_GT(timer.reads, 1);
}

}  // namespace
}  // namespace tapsmith::platform
