// The waits of the caller's line. A send that finds the driver's transmit queue full waits here,
// and the door goes on serving the sysop's keys, the carrier, end requests and the clock; a
// caller who takes nothing for the inactivity limit is hung up as an inactive one. Also the
// bounded drains before the line is hung up or closed. Called by the output path and
// supervision; sleeps in the one wait (wait.h).
#pragma once

#include <cstdint>

#include <cstddef>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

// Hands the text to the driver's transmit queue; waits only while the queue is full, serving
// the sysop's keys, the carrier, end requests and the clock meanwhile, so it may end the
// visit. Once per block of output it looks at the line and the sysop's keyboard.
void LinkSend(Door& door, std::string_view text);
// One pass of waiting for room in the transmit queue: supervision (unless this wait runs inside
// another one), then sleep until the line can take more, input arrives or the next clock tick,
// then move the queue on. May end the visit; then never returns. False when the rest of the
// text is to be given up: a wait inside another one whose line is gone, asked to end or stalled.
bool WaitForLineRoom(Door& door);
// What a key wait asks of the line: whether what was sent before the wait is still going out,
// so that the wait's inactivity count starts once the caller has it. A line that has stopped
// taking anything (a caller who no longer reads) counts from the moment it stopped.
class OutputSettling {
public:
    // True while the output is still on its way and moved since the last call; once it has all
    // gone, false for the rest of the wait.
    bool StillGoing(Door& door);

private:
    bool settled = false;
    std::size_t last = static_cast<std::size_t>(-1);
};

// Moves the queue onto the line before it is closed, for as long as the line takes bytes (at
// most a few seconds without progress), and not at all once an end has been requested.
void DrainBeforeClose(Door& door);
// The same before the line is hung up, which throws away what the caller has not taken yet,
// for a few seconds at the most in all.
void DrainBeforeHangUp(Door& door);

}  // namespace zel
