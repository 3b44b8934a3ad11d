// The sysop's shell: the sysop's terminal handed to the command interpreter, the caller told
// before and after. Started by the look for a key (CheckSysopKeys, input.h) or by chat when the
// sysop's Alt+J asked for it; when it ends, the interrupted wait or output simply goes on.
#pragma once

#include "doorlayer/door.h"

namespace zel {

// Hands the sysop's terminal to the command interpreter and tells the caller before and after;
// the caller's bytes wait on the link meanwhile. Throws FileError when the interpreter cannot
// start; the shell is active (Supervision::ShellActive) exactly while it runs, so no hot key is
// read meanwhile.
void SysopShell(Door& door);

}  // namespace zel
