// The sysop's two takeovers, started from the hot-key handler: chat with the caller on one
// shared word-wrapped line, and the command interpreter on the sysop's terminal. When they
// end, the interrupted wait or output simply goes on.
#pragma once

#include "doorlayer/door.h"

namespace zel {

void SysopChat(Door& door);
void SysopShell(Door& door);

}  // namespace zel
