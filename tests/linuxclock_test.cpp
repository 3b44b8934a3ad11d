// The BIOS tick count: its value at known moments of the day, the time to the next tick, the
// steady count carried on from the time of day by the monotonic clock, and the real clock's
// count staying in range, moving forward, agreeing with the time of day and being waited for
// without spinning; the coarse reading that answers within a tick giving the precise count.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/linux/linuxclock.h"

namespace zel {
namespace {

constexpr std::uint64_t kSecond = 1000000000ULL;

TEST(LinuxClock, TicksAtKnownMoments) {
    struct Row {
        const char* name;
        std::uint64_t ns;
        std::uint32_t ticks;
    };
    const Row rows[] = {
        {"midnight", 0, 0},
        {"one second", kSecond, 18},
        {"one hour", 3600 * kSecond, 65543},
        {"noon", 43200 * kSecond, 786520},
        {"last nanosecond of the day", 86400 * kSecond - 1, 1573039},
        {"past the end is held at the last tick", 86401 * kSecond, 1573039},
    };
    for (const Row& row : rows) EXPECT_EQ(TicksAt(row.ns), row.ticks) << row.name;
}

TEST(LinuxClock, NextTickIsWhereTheCountChanges) {
    const std::uint64_t moments[] = {0, 1, 54924000, 12345 * kSecond + 678, 86400 * kSecond - 2};
    for (std::uint64_t ns : moments) {
        const std::uint64_t wait = NanosecondsToNextTick(ns);
        EXPECT_GE(wait, 1u) << ns;
        EXPECT_LE(wait, 54925500u) << ns;  // one tick is 54.9255 ms
        if (ns + wait < kNanosecondsPerDay) {
            EXPECT_EQ(TicksAt(ns + wait), TicksAt(ns) + 1) << ns;
        }
        EXPECT_EQ(TicksAt(ns + wait - 1), TicksAt(ns)) << ns;
    }
}

TEST(LinuxClock, SteadyCountCarriesTheStartTimeOfDayOn) {
    struct Row {
        const char* name;
        std::uint64_t startNs, startMonotonic, nowMonotonic, expected;
    };
    const std::uint64_t boot = 5000 * kSecond;
    const Row rows[] = {
        {"at the start", 3600 * kSecond, boot, boot, 3600 * kSecond},
        {"a second on", 3600 * kSecond, boot, boot + kSecond, 3601 * kSecond},
        {"past midnight it starts the day again", 86399 * kSecond, boot, boot + 2 * kSecond,
         kSecond},
        {"two days and an hour on", 0, boot, boot + (2 * 86400 + 3600) * kSecond, 3600 * kSecond},
        {"a monotonic reading before the start counts as none",
         7 * kSecond, boot, boot - kSecond, 7 * kSecond},
        {"a leap second at the start is held at the day's end", 86400 * kSecond, boot, boot,
         86400 * kSecond - 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SteadyNanosecondsSinceMidnight(row.startNs, row.startMonotonic, row.nowMonotonic),
                  row.expected)
            << row.name;
    }
}

TEST(LinuxClock, TimeUntilATickEndsWhereTheCountReadsIt) {
    struct Row {
        const char* name;
        std::uint64_t ns;
        std::uint32_t tick;
    };
    const Row rows[] = {
        {"the next tick", 0, 1},
        {"a minute on", 3600 * kSecond + 5, 65543 + 18 * 60},
        {"a tick's last nanosecond to the next", 54925274, 2},
        {"midnight from the last tick", 86400 * kSecond - 40000000, 0},
        {"past midnight", 86390 * kSecond, 100},
        {"an hour on from late evening", 86000 * kSecond, (TicksAt(86000 * kSecond) + 65543) % kTicksPerDay},
    };
    for (const Row& row : rows) {
        const std::uint64_t wait = NanosecondsUntilTick(row.ns, row.tick);
        ASSERT_GT(wait, 0u) << row.name;
        const std::uint64_t at = row.ns + wait;
        // The count reads the tick at the end of the wait and not one nanosecond before.
        EXPECT_EQ(TicksAt(at % kNanosecondsPerDay), row.tick) << row.name;
        const std::uint64_t before = (at - 1) % kNanosecondsPerDay;
        EXPECT_NE(TicksAt(before), row.tick) << row.name;
    }
    struct Reached {
        const char* name;
        std::uint64_t ns;
        std::uint32_t tick;
    };
    const Reached reached[] = {
        {"the tick it reads", 3600 * kSecond, 65543},
        {"a tick just passed", 3600 * kSecond, 65540},
        {"noon's tick in the afternoon", 50000 * kSecond, 786520},
        {"the evening's tick just after midnight", 10 * kSecond, 1573000},
    };
    for (const Reached& row : reached) {
        EXPECT_EQ(NanosecondsUntilTick(row.ns, row.tick), 0u) << row.name;
    }
}

TEST(LinuxClock, RealCountIsInRangeAndMovesOn) {
    LinuxClock clock;
    const std::uint32_t first = clock.ReadTicks();
    EXPECT_LT(first, kTicksPerDay);
    clock.WaitNextTick();
    const std::uint32_t second = clock.ReadTicks();
    EXPECT_LT(second, kTicksPerDay);
    EXPECT_NE(second, first);
    // Forward by a tick or two, or across midnight to the start of the day.
    EXPECT_TRUE((second > first && second - first <= 2) || second < 3) << first << " " << second;
}

TEST(LinuxClock, CoarseReadingProvesTheCountUnchangedOnlyOutsideItsLag) {
    struct Row {
        const char* name;
        std::uint64_t coarse, lag, nextTick;
        bool unchanged;
    };
    const std::uint64_t next = 5000 * kSecond;
    const std::uint64_t lag = 8000000;
    const Row rows[] = {
        {"early in the tick", next - 50000000, lag, next, true},
        {"one nanosecond outside the lag", next - lag - 1, lag, next, true},
        {"exactly the lag short: the precise clock may be at the tick", next - lag, lag, next, false},
        {"within the lag", next - 1, lag, next, false},
        {"at the next tick", next, lag, next, false},
        {"past it", next + 3 * kSecond, lag, next, false},
        {"no room for the sum to wrap", UINT64_MAX - 2, lag, 5, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CoarseReadingBefore(row.coarse, row.lag, row.nextTick), row.unchanged)
            << row.name;
    }
}

// Read in a busy loop across several ticks, the count must move on where the precise count does:
// never ahead of a precise reading taken right after it, and, at most changes, within the coarse
// clock's lag of the tick's start (a preempted loop may see a change late now and then).
TEST(LinuxClock, QuickCountMovesOnWhereThePreciseOneDoes) {
    constexpr std::uint64_t kTickNs = 54925275;
    constexpr std::uint64_t kPromptNs = 20000000;
    LinuxClock clock;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    std::uint32_t last = clock.ReadTicks();
    int changes = 0;
    int prompt = 0;
    while (std::chrono::steady_clock::now() < until) {
        const std::uint32_t quick = clock.ReadTicks();
        if (quick == last) continue;
        last = quick;
        const std::uint32_t precise = clock.ReadTicksPrecisely();
        const std::uint64_t toNext = clock.NanosecondsToNextTick();
        if (quick == 0 || precise < quick / 2) continue;  // midnight
        ++changes;
        EXPECT_GE(precise, quick) << "the quick count ran ahead of the clock";
        if (precise == quick && kTickNs - std::min(toNext, kTickNs) < kPromptNs) ++prompt;
    }
    EXPECT_GE(changes, 3);  // 400 ms are seven ticks
    EXPECT_GE(prompt, 1) << "the quick count saw no tick promptly";
}

// The clock seconds, read in a busy loop across one of their changes, follow the precise count
// in the same way: never ahead of it, and behind it only for about the coarse clock's lag after
// the change (a tick's worth, 55 ms, would be a change noted a tick late).
TEST(LinuxClock, QuickClockSecondsFollowThePreciseCount) {
    using Steady = std::chrono::steady_clock;
    LinuxClock clock;
    const std::uint32_t first = clock.ReadClockSeconds();
    const auto until = Steady::now() + std::chrono::milliseconds(1200);
    bool moved = false;
    std::optional<Steady::time_point> firstBehind, lastBehind;
    while (Steady::now() < until) {
        const std::uint32_t before = clock.ReadTicksPrecisely() / 18;
        const std::uint32_t quick = clock.ReadClockSeconds();
        const std::uint32_t after = clock.ReadTicksPrecisely() / 18;
        if (after < before) continue;  // midnight
        EXPECT_LE(quick, after) << "ahead of the clock";
        if (quick < before) {
            if (!firstBehind) firstBehind = Steady::now();
            lastBehind = Steady::now();
        }
        moved = moved || quick != first;
    }
    EXPECT_TRUE(moved) << "1.2 s passed and the clock second did not change";
    if (firstBehind) {
        EXPECT_LT(*lastBehind - *firstBehind, std::chrono::milliseconds(30)) << "noted late";
    }
}

TEST(LinuxClock, SteadyCountAgreesWithTheTimeOfDayWhileTheClockKeepsTime) {
    LinuxClock clock;
    const std::uint32_t steady = clock.ReadTicks();
    const std::uint32_t wall = clock.ReadTimeOfDayTicks();
    // Read one after the other, a tick apart at most (or on either side of midnight).
    const std::uint32_t apart = wall >= steady ? wall - steady : steady - wall;
    EXPECT_TRUE(apart <= 1 || apart >= kTicksPerDay - 1) << steady << " " << wall;
}

TEST(LinuxClock, TodayIsAPlausibleDate) {
    const CalendarDate today = LinuxClock().Today();
    EXPECT_GE(today.year, 2024);
    EXPECT_GE(today.month, 1);
    EXPECT_LE(today.month, 12);
    EXPECT_GE(today.day, 1);
    EXPECT_LE(today.day, 31);
}

}  // namespace
}  // namespace zel
