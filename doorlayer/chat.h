// The sysop's chat with the caller on one shared word-wrapped line. Started by the look for a
// key (CheckSysopKeys, input.h) when the sysop's Alt+C asked for it; when it ends, the
// interrupted wait or output simply goes on.
#pragma once

#include "doorlayer/door.h"

namespace zel {

// Chat on one shared word-wrapped line until the sysop presses ESC; every pass serves the hot
// keys (and starts the shell they ask for) and prints through Print, so the time limit and the
// carrier are watched throughout. Sets setting 16 while it runs, and setting 15 when it ends.
void SysopChat(Door& door);

}  // namespace zel
