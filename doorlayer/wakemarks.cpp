#include "doorlayer/wakemarks.h"

#include <algorithm>

namespace zel {

namespace {

constexpr std::int32_t kTicksPerClockSecond = 18;
constexpr std::uint32_t kTicksPerDay = 1573040;
// The longest sleep asked for: nothing is lost by waking once an hour with nothing to do.
constexpr std::int32_t kLongestWaitSeconds = 3600;
constexpr int kInactivityWarningLead = 30;  // the inactivity rule warns this much before it ends
constexpr int kSecondsPerMinute = 60;

}  // namespace

std::int32_t SecondsToTimeMark(const Door& door) {
    const std::int32_t left = door.clock.LeftAtLastReading();
    if (left <= 0) return 1;  // the time is up; RefreshTime ends the visit when it sees it

    std::int32_t seconds = left;  // the time limit: left reaches 0
    const std::int16_t threshold = door.config[Setting::lowTimeSeconds];
    if (threshold > 0 && !door.supervision.WarningGiven() && left >= threshold) {
        seconds = std::min(seconds, left - threshold + 1);  // the warning: left below threshold
    }
    const bool minutesShown =
        door.config[Setting::statusLineOn] != 0 && door.config[Setting::showMinutes] == 1;
    if (minutesShown) {
        // The row shows left / 60 + 1, which changes when left drops below a whole minute.
        seconds = std::min(seconds, left % kSecondsPerMinute + 1);
    }
    return seconds;
}

std::int32_t SecondsToInactivityMark(const Door& door, std::int32_t elapsed, bool warned) {
    const std::int32_t limit = door.supervision.InactivityLimit();
    const std::int32_t warnAfter = limit - kInactivityWarningLead;
    if ((elapsed > warnAfter && !warned) || elapsed > limit) return 0;
    const std::int32_t next = warned ? limit + 1 : warnAfter + 1;
    return next - elapsed;
}

std::uint32_t WakeTickAfter(std::int32_t fromSecond, std::int32_t seconds) {
    const std::int64_t second =
        std::int64_t{fromSecond} + std::clamp(seconds, std::int32_t{1}, kLongestWaitSeconds);
    const std::int64_t tick = second * kTicksPerClockSecond;
    // Past the end of the day the count starts again from 0: wake at midnight and look afresh.
    return tick < std::int64_t{kTicksPerDay} ? static_cast<std::uint32_t>(tick) : 0;
}

std::uint32_t NextTick(Door& door) { return (door.platform.clock.ReadTicks() + 1) % kTicksPerDay; }

}  // namespace zel
