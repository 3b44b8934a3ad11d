// The BIOS timer on Linux: a tick count of 1,573,040 a day (18.2065 a second) that starts at the
// local time of day and then moves on with the monotonic clock, so that a change of the wall
// clock (summer time, a correction) moves no limit and no pause; the ticks of the local time of
// day itself and today's date for what is about the hour. The count is read between every two
// pieces of a screen: within a tick it answers from the kernel's coarse clock, a load, and reads
// the precise clock only near the tick's end. The arithmetic is exposed as pure functions for
// the tests.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/platform.h"

namespace zel {

constexpr std::uint32_t kTicksPerDay = 1573040;
constexpr std::uint64_t kNanosecondsPerDay = 86400ULL * 1000000000ULL;

// The tick count at a moment of the day, given in nanoseconds since local midnight.
std::uint32_t TicksAt(std::uint64_t nanosecondsSinceMidnight);
// Nanoseconds from that moment until the tick count changes (at least 1).
std::uint64_t NanosecondsToNextTick(std::uint64_t nanosecondsSinceMidnight);
// Nanoseconds from that moment until the tick count reads `tick`, past midnight when the count
// is higher now; 0 when it reads `tick` already or has passed it by up to half a day.
std::uint64_t NanosecondsUntilTick(std::uint64_t nanosecondsSinceMidnight, std::uint32_t tick);
// The steady count's moment of the day: the time of day read at the start, `startNs` after
// midnight, carried on by the monotonic clock from `startMonotonicNs` to `nowMonotonicNs` and
// wrapping every 24 hours. While the wall clock keeps time it equals the local time of day.
std::uint64_t SteadyNanosecondsSinceMidnight(std::uint64_t startNs, std::uint64_t startMonotonicNs,
                                             std::uint64_t nowMonotonicNs);

// Whether a reading of the coarse monotonic clock proves the precise one short of `momentNs`
// (the monotonic moment the count moves on): the precise clock is never behind the coarse one
// and ahead of it by less than `coarseLagNs`.
constexpr bool CoarseReadingBefore(std::uint64_t coarseNs, std::uint64_t coarseLagNs,
                                   std::uint64_t momentNs) {
    return coarseNs < momentNs && momentNs - coarseNs > coarseLagNs;
}

class LinuxClock final : public Clock {
public:
    // Reads the local time of day that the steady count starts from.
    LinuxClock();

    std::uint32_t ReadTicks() override;
    std::uint32_t ReadClockSeconds() override;
    std::uint32_t ReadTimeOfDayTicks() override;
    // Sleeps until the steady count has changed; a signal only shortens one of the sleeps.
    void WaitNextTick() override;
    CalendarDate Today() override;

    // Nanoseconds until the steady count changes, from now.
    std::uint64_t NanosecondsToNextTick();
    // Nanoseconds from now until the steady count reads `tick` (0 when it has been reached).
    std::uint64_t NanosecondsUntilTick(std::uint32_t tick);

    // The count from the precise clock, never from the coarse one.
    std::uint32_t ReadTicksPrecisely();

private:
    std::uint64_t SteadyNanoseconds();
    // The steady moment of the day at monotonic `nowNs`; notes the count there and when it
    // moves on, for ReadTicks.
    std::uint64_t SteadyNanosecondsAt(std::uint64_t nowNs);
    static std::uint64_t LocalNanosecondsSinceMidnight();

    std::uint64_t startNs = 0;
    std::uint64_t startMonotonicNs = 0;
    // Twice the coarse clock's resolution (the kernel's tick, a few ms): how far the precise
    // clock may run ahead of it. 0 when there is no coarse clock to use.
    std::uint64_t coarseLagNs = 0;
    std::uint32_t lastTick = 0;
    std::uint64_t nextTickMonotonicNs = 0;  // 0: no count noted yet
    std::uint32_t lastSecond = 0;
    std::uint64_t nextSecondMonotonicNs = 0;  // 0: no clock second noted yet
};

}  // namespace zel
