// Output that runs no rule of the visit: the way supervision's own messages (the low-time
// warning, the time limit, the inactivity messages) reach the caller and the local screen.
// Nothing here refreshes the time or checks a limit, and the waits for room on the line serve
// nobody (LinkSend), so a message raised from inside a rule never runs that rule again from
// within itself. Everything else the caller is sent goes through Print (output.h).
#pragma once

#include <string_view>

#include "doorlayer/door.h"

namespace zel {

// Sends the text over the link, then holds it for the local screen; no time check.
void PrintNoRefresh(Door& door, std::string_view text);
// Sends the text over the link only; nothing is drawn locally.
void SendToCaller(Door& door, std::string_view text);
// SendToCaller of the bell.
void BeepCaller(Door& door);

}  // namespace zel
