// The sysop's hot keys and the watch on the line's end, as every wait and every look for a key
// serves them: the exit and hang-up keys end the visit, the time keys move the start time. Chat
// and the shell, which print and wait themselves, are only noted as wanted (Supervision): the
// look for a key above the output starts them (CheckSysopKeys, input.h), and chat its shell.
#pragma once

#include "doorlayer/door.h"

namespace zel {

// Acts on an Alt key at the head of the sysop's keyboard (any other Alt key is swallowed; none
// is read while the shell runs), then ends the visit on a watched carrier loss or an end
// request; may never return.
void ServeSysopKeys(Door& door);

}  // namespace zel
