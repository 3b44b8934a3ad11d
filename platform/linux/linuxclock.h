// The BIOS timer on Linux: ticks since local midnight computed from the wall clock (1,573,040 a
// day, so 18.2065 a second), the time to the next tick for waits that sleep instead of spinning,
// and today's date. The arithmetic is exposed as pure functions for the tests.
#pragma once

#include <cstdint>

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

class LinuxClock final : public Clock {
public:
    std::uint32_t ReadTicks() override;
    // Sleeps until the count has changed; a signal only shortens one of the sleeps.
    void WaitNextTick() override;
    CalendarDate Today() override;

    // Nanoseconds until the tick count changes, from now.
    std::uint64_t NanosecondsToNextTick();
    // Nanoseconds from now until the tick count reads `tick` (0 when it has been reached).
    std::uint64_t NanosecondsUntilTick(std::uint32_t tick);

private:
    std::uint64_t NanosecondsSinceMidnight();

    // The local time of day of the last whole second asked for: the clock is read before every
    // output, and converting to local time once a second is enough (a change of the zone's
    // offset takes effect at the next second).
    std::int64_t cachedSecond = -1;
    std::uint64_t cachedSecondOfDay = 0;
};

}  // namespace zel
