// The caller's line as the door's sends and drains use it: handing text to the driver's
// transmit queue as far as it takes it, sleeping until it can take more, the send that serves
// nobody while it waits (LinkSend, for supervision's own messages and the goodbye), the
// settling of the output a key wait watches, and the bounded drains before the line is hung up
// or closed. Acts on nothing it finds: a wait that serves the sysop and the rules of the visit
// is the output path's (output.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

// Hands the text to the driver's transmit queue as far as the line takes it now, moving the
// queue on while it takes more, and answers how much went: all of it, or less once the line is
// full (or closed, or there is no line, which takes nothing).
std::size_t SendWhileTaken(Door& door, std::string_view text);
// The line is full: sleeps until it can take more, the caller sends, or the next clock tick,
// then moves the queue on.
void SleepForRoom(Door& door);
// The whole text, waiting while the line is full; serving nothing meanwhile, it gives the rest
// up once the line is gone, an end is requested or the line has taken nothing for 2 seconds.
// For the messages of supervision itself and the goodbye, whose senders are the rules of the
// visit: a wait that ran them would run them again from within themselves.
void LinkSend(Door& door, std::string_view text);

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
