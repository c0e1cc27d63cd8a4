// timer_logic_test.cpp -- the timer's decisions on their own: trusting a calibration, absorbing a
// late interrupt, modular tick arithmetic and the manual clock.
#include "video/clock.h"
#include "video/timer.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct PeriodCase {
    const char* what;
    uint32_t periods[9];
    uint32_t expected;
};

TEST(Calibration, MedianBoundsAndAgreement) {
    const PeriodCase cases[] = {
        {"steady 70 Hz", {17024, 17025, 17024, 17025, 17024, 17024, 17025, 17024, 17025}, 17024},
        {"unsorted, median is the fifth",
         {17030, 17010, 17020, 17000, 17040, 17050, 17025, 17015, 17035},
         17025},
        // 92.0 and 60.0 Hz are 12969.4 and 19886.4 counts; an edge seen a poll late moves the
        // median by a few counts, so the bounds allow 8 counts more.
        {"lowest bound", {12961, 12961, 12961, 12961, 12961, 12961, 12961, 12961, 12961}, 12961},
        {"above 92 Hz", {12960, 12960, 12960, 12960, 12960, 12960, 12960, 12960, 12960}, 0},
        {"highest bound", {19894, 19894, 19894, 19894, 19894, 19894, 19894, 19894, 19894}, 19894},
        {"below 60 Hz", {19895, 19895, 19895, 19895, 19895, 19895, 19895, 19895, 19895}, 0},
        // Three wild values out of nine still leave six in agreement.
        {"six agree", {17000, 17000, 17000, 17000, 17000, 17000, 100, 40000, 65535}, 17000},
        {"five agree", {17000, 17000, 17000, 17000, 17000, 16000, 100, 40000, 65535}, 0},
        // Within 32 counts of the median counts as agreeing, 33 does not.
        {"spread 32", {16968, 16968, 16968, 17000, 17000, 17000, 17032, 17032, 17032}, 17000},
        {"spread 33", {16967, 16967, 16967, 16967, 17000, 17033, 17033, 17033, 17033}, 0},
    };
    for (const auto& c : cases) {
        uint32_t p[9];
        std::copy(c.periods, c.periods + 9, p);
        EXPECT_EQ(timer_pick_period(p), c.expected) << c.what;
        EXPECT_TRUE(std::is_sorted(p, p + 9)) << c.what;
    }
}

TEST(LateInterrupt, TicksCountedAndReArm) {
    const uint32_t p = 17024;
    const struct {
        const char* what;
        uint32_t a, ticks, next;
    } cases[] = {
        {"no retrace seen while polling", 300, 1, p - 512},
        {"just past the late threshold", 673, 1, p - 512 - 161},
        {"served two periods late", 2 * p, 3, p},
        {"one period and a bit late", p + 512 + 10, 2, p - 512 - 10},
        {"re-arm of 1024 is kept", p - 1024, 1, 1024},
        {"re-arm of 1023 goes one period further", p - 1023, 2, 1023 + p},
    };
    for (const auto& c : cases) {
        uint32_t ticks = 0, next = 0;
        timer_late_rearm(c.a, p, &ticks, &next);
        EXPECT_EQ(ticks, c.ticks) << c.what;
        EXPECT_EQ(next, c.next) << c.what;
        EXPECT_LE(next, 0xFFFFu) << c.what;
    }
}

TEST(Ticks, DifferencesAreModular) {
    EXPECT_EQ(ticks_between(0xFFFFFFFFu, 1), 2u);
    EXPECT_EQ(ticks_between(3, 5), 2u);
    EXPECT_EQ(ticks_between(5, 5), 0u);
    EXPECT_EQ(ticks_between(5, 3), 0xFFFFFFFEu);
    EXPECT_EQ(ticks_to_ms(0, 70), 1000u);
    EXPECT_EQ(ticks_to_ms(0xFFFFFFFFu, 6), 100u); // 7 ticks
    EXPECT_EQ(ticks_to_ms(0, 1), 14u);
}

TEST(ManualClock, MovesOnlyWhenAdvanced) {
    ASSERT_EQ(clock_is_manual(), 0);
    const uint32_t counter = timer_tick_counter();
    EXPECT_EQ(tick_now(), counter);
    clock_set_manual(1);
    EXPECT_EQ(clock_is_manual(), 1);
    EXPECT_EQ(tick_now(), counter); // starts from the interrupt's counter
    clock_advance();
    clock_advance();
    EXPECT_EQ(tick_now(), counter + 2);
    EXPECT_EQ(timer_tick_counter(), counter);
    clock_set(0xFFFFFFFFu);
    clock_advance();
    EXPECT_EQ(tick_now(), 0u);
    clock_set_manual(0);
    EXPECT_EQ(clock_is_manual(), 0);
    EXPECT_EQ(tick_now(), counter);
}

} // namespace
