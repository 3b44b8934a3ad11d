// The visit's clock: the caller's time allowance and the start time it is counted from, in
// clock seconds (18 ticks), over the platform's tick count, which restarts at midnight. It
// keeps the midnights passed since the visit began apart from the start time, which the
// sysop's time keys move. Pure bookkeeping: the rules of the caller's time (the warning, the
// expiry) are the status line's and supervision's. Used through Door by every area that counts
// seconds.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace zel {

// The tick count restarts at midnight; a whole day is this many clock seconds (ticks / 18).
constexpr std::int32_t kClockSecondsPerDay = 87391;

class VisitClock {
public:
    explicit VisitClock(Clock& ticks) : ticks(ticks) {}

    // Starts the visit's count now: `minutes` of allowance (wrapping as 32-bit numbers do),
    // counted from one clock second ago.
    void Start(std::uint32_t minutes);

    // The tick count in clock seconds (ReadTicks / 18), without taking it as a reading.
    std::int32_t ClockSeconds() const;
    // Clock seconds from the clock second `mark` to now, across a midnight since; without
    // taking it as a reading.
    std::int32_t SecondsSince(std::int32_t mark) const;

    // Takes `now` as the latest reading and answers the clock seconds since the start time,
    // counting the midnights passed; negative once the sysop's gifts of time have moved the
    // start time past the clock.
    std::int32_t ElapsedAt(std::int32_t now);
    std::int32_t Elapsed() { return ElapsedAt(ClockSeconds()); }

    // The latest reading, and the elapsed time and time left as of it.
    std::int32_t LastReading() const { return lastReading; }
    std::int32_t ElapsedAtLastReading() const;
    std::int32_t LeftAtLastReading() const { return LeftAfter(ElapsedAtLastReading()); }
    // The allowance less `elapsed`, wrapping as 32-bit numbers do.
    std::int32_t LeftAfter(std::int32_t elapsed) const;

    std::int32_t timeAllowance() const { return allowance; }
    std::int32_t startTime() const { return start; }
    void SetAllowance(std::int32_t seconds) { allowance = seconds; }
    // Moves the start time: ahead gives the caller time, back takes it away.
    void MoveStart(std::int32_t seconds);

private:
    Clock& ticks;
    std::int32_t allowance = 0;
    std::int32_t start = 0;
    // The midnights passed since the visit began (kClockSecondsPerDay each), and the reading
    // that last looked for one.
    std::int32_t midnightSeconds = 0;
    std::int32_t lastReading = 0;
};

}  // namespace zel
