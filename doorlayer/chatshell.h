// The sysop's two takeovers, started from the hot-key handler: chat with the caller on one
// shared word-wrapped line, and the command interpreter on the sysop's terminal. When they
// end, the interrupted wait or output simply goes on.
#pragma once

#include "doorlayer/door.h"

namespace zel {

// Chat on one shared word-wrapped line until the sysop presses ESC; every pass runs the hot-key
// handler and prints through Print, so the time limit and the carrier are watched throughout.
// Sets setting 16 while it runs, and setting 15 when it ends.
void SysopChat(Door& door);
// Hands the sysop's terminal to the command interpreter and tells the caller before and after;
// the caller's bytes wait on the link meanwhile. Throws FileError when the interpreter cannot
// start; `the shell is active (Supervision::ShellActive) exactly while it runs.
void SysopShell(Door& door);

}  // namespace zel
