// The ends of a visit: the inactivity rule with its warning, carrier loss, the sysop's hang-up
// and the exit routine through which every visit ends. Messages for the sysop go to the status
// row only; the caller sees the inactivity messages, the bell and the colour reset.
#pragma once

#include <cstdint>

#include "doorlayer/door.h"

namespace zel {

// Applied by every pass of WaitForKey; returns only while the limit is not exceeded.
void ApplyInactivityRule(Door& door, std::int32_t elapsed, bool& warned);
[[noreturn]] void NoCarrier(Door& door);
void HangUp(Door& door);
// True once the BBS has asked the door to end (SIGTERM, SIGHUP): the hot-key handler then
// ends the visit as on carrier loss, with NoCarrier.
bool EndRequested(Door& door);
// Resets the colours, shows the goodbye, closes the link and ends the visit by throwing
// VisitEnded; never returns.
[[noreturn]] void ExitToBbs(Door& door);

}  // namespace zel
