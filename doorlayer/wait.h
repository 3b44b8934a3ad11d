// The door's one way of sitting still, under every wait of the door layer (the key wait, a
// send waiting for room on the line, the drain before a close or a hang-up, the tick pause):
// the platform's release, with the sysop's screen drawn and painted first while someone
// watches. Nothing here acts on what the door wakes for; the waits above it do.
#pragma once

#include <cstdint>

#include "doorlayer/door.h"

namespace zel {

// Sends what the link holds, then gives the processor away until input arrives or the tick
// count reads `wakeTick`, the next moment at which the waiting door has something to do.
void ReleaseTimeSlice(Door& door, std::uint32_t wakeTick);
// The release of a wait for what was sent to reach the caller, until the next tick at the
// latest: none at all when it has all gone by the time the release looks.
void ReleaseUntilDelivered(Door& door);
// Until the line takes more, the caller sends (when `linkHandle` is one), or the next tick: a
// send's wait for room on the line, and the drain before a close (`linkHandle` -1).
void SleepForLine(Door& door, int linkHandle);
// For a line whose driver paces the output itself (no handle wakes the door): how long to sleep
// before looking again, a millisecond at first (a twentieth of one the first time of the visit)
// and twice as long each time nothing moved, up to 32 ms.
std::uint32_t NextLineRetryMicroseconds(Door& door);
// Waits for |count| changes of the tick count's low byte; reads no keys, sleeps between ticks.
void WaitTicks(Door& door, std::int16_t count);

}  // namespace zel
