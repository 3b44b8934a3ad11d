// The moments at which a waiting door has something to do, so that its waits can sleep until
// then instead of looking at every tick: the minutes on the status row changing, the low-time
// warning, the end of the caller's time, the inactivity warning and hang-up. Each mark is the
// first tick of the clock second at which the rule would act, which is the tick at which a
// door that looked at every tick would have acted. Used by the key wait and chat.
#pragma once

#include <cstdint>

#include "doorlayer/door.h"

namespace zel {

// Clock seconds from the status row's latest reading (the one RefreshTime made) until
// RefreshTime shows or does something new; at least 1.
std::int32_t SecondsToTimeMark(const Door& door);

// Clock seconds until the inactivity rule acts for a wait `elapsed` clock seconds old with the
// wait's warned flag; 0 when it acts at this elapsed time already.
std::int32_t SecondsToInactivityMark(const Door& door, std::int32_t elapsed, bool warned);

// The tick count to wake at to be back `seconds` clock seconds after the clock second
// `fromSecond`: the first tick of that clock second. Never more than an hour ahead, and never
// past the next midnight, where the clock seconds start again.
std::uint32_t WakeTickAfter(std::int32_t fromSecond, std::int32_t seconds);

// The tick count one tick on from now: the wake of a door that has to look again at once.
std::uint32_t NextTick(Door& door);

}  // namespace zel
