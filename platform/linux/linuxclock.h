// The BIOS timer on Linux: a tick count of 1,573,040 a day (18.2065 a second) that starts at the
// local time of day and then moves on with the monotonic clock, so that a change of the wall
// clock (summer time, a correction) moves no limit and no pause; the ticks of the local time of
// day itself and today's date for what is about the hour. The arithmetic is exposed as pure
// functions for the tests.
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

class LinuxClock final : public Clock {
public:
    // Reads the local time of day that the steady count starts from.
    LinuxClock();

    std::uint32_t ReadTicks() override;
    std::uint32_t ReadTimeOfDayTicks() override;
    // Sleeps until the steady count has changed; a signal only shortens one of the sleeps.
    void WaitNextTick() override;
    CalendarDate Today() override;

    // Nanoseconds until the steady count changes, from now.
    std::uint64_t NanosecondsToNextTick();
    // Nanoseconds from now until the steady count reads `tick` (0 when it has been reached).
    std::uint64_t NanosecondsUntilTick(std::uint32_t tick);

private:
    std::uint64_t SteadyNanoseconds();
    static std::uint64_t LocalNanosecondsSinceMidnight();

    std::uint64_t startNs = 0;
    std::uint64_t startMonotonicNs = 0;
};

}  // namespace zel
