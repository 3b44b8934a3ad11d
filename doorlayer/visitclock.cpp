#include "doorlayer/visitclock.h"

#include <cassert>

namespace zel {

namespace {
// The clock's values are 32-bit and wrap, as the time keys and huge allowances may make them.
std::int32_t WrappingSubtract(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace

void VisitClock::Start(std::uint32_t minutes) {
    allowance = static_cast<std::int32_t>(minutes * 60u);  // wraps as 32-bit does
    lastReading = ClockSeconds();
    midnightSeconds = 0;
    start = lastReading - 1;
}

std::int32_t VisitClock::ClockSeconds() const {
    // A day has fewer than 87,400 clock seconds, so the count is a non-negative signed value.
    return static_cast<std::int32_t>(ticks.ReadClockSeconds());
}

std::int32_t VisitClock::SecondsSince(std::int32_t mark) const {
    std::int32_t now = ClockSeconds();
    if (now - mark < 0) now += kClockSecondsPerDay;  // midnight since the mark
    return now - mark;
}

std::int32_t VisitClock::ElapsedAt(std::int32_t now) {
    // The tick count restarts at midnight. A negative difference to the start time alone is no
    // sign of it: the sysop's gift of time moves the start time ahead of the clock, and that must
    // add time, not end the visit. So a midnight is a reading far below the one before; a small
    // step back (the wall clock set back an hour) is no midnight.
    if (now < lastReading - kClockSecondsPerDay / 2) midnightSeconds += kClockSecondsPerDay;
    lastReading = now;
    assert(midnightSeconds >= 0 && midnightSeconds % kClockSecondsPerDay == 0);
    return ElapsedAtLastReading();
}

std::int32_t VisitClock::ElapsedAtLastReading() const {
    return WrappingSubtract(lastReading + midnightSeconds, start);
}

std::int32_t VisitClock::LeftAfter(std::int32_t elapsed) const {
    return WrappingSubtract(allowance, elapsed);
}

void VisitClock::MoveStart(std::int32_t seconds) {
    start = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                      static_cast<std::uint32_t>(seconds));
}

}  // namespace zel
