// The rules of a visit and its ends: the caller's time (the refresh, the low-time warning, the
// expiry), the inactivity rule with its warning, carrier loss, the hang-up and the exit routine
// through which every visit ends. Messages for the sysop go to the status row only; the caller
// sees the time and inactivity messages, the bell and the colour reset, sent through the output
// that runs no rule (plainoutput.h).
#pragma once

#include <cstdint>

#include "doorlayer/door.h"

namespace zel {

// Refreshes the status time and applies the caller's time: the low-time warning once, and the
// end of the visit once the time is used up (TimeExpired); then never returns. Run by every
// output (Print) and every pass of a wait.
void RefreshTime(Door& door);
[[noreturn]] void TimeExpired(Door& door);
// Sets the time allowance to minutes x 60 - 1 and refreshes at once (the configured limit).
void SetTimeLimit(Door& door, std::int16_t minutes);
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
