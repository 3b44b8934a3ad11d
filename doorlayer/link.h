// The door's only way to the caller's line: the operations every other area uses, over the
// link method chosen once at initialisation. Local mode (no link) does nothing and answers 0.
// Nothing is sent once the link is closed.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

void LinkOpen(Door& door, std::int16_t flowControl, std::int16_t irq);
void LinkSend(Door& door, std::string_view text);
void LinkSetDtr(Door& door, int state);
std::int16_t LinkCarrierLost(Door& door);
std::int16_t LinkCharWaiting(Door& door);
std::int16_t LinkReadChar(Door& door);
void LinkPurgeInput(Door& door);
void LinkPurgeOutput(Door& door);
// Sends what the driver holds; run before the door waits, pauses or leaves the line alone.
void LinkFlush(Door& door);
void LinkClose(Door& door);

}  // namespace zel
