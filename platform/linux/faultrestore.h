// The terminals given back when the program dies of a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGSYS, SIGTRAP): nothing of the program can be trusted then, so the handler only
// writes each registered terminal's closing bytes and puts back its settings (both safe in a
// signal handler), and then lets the fault end the process as it would have. The sysop's
// terminal registers itself while curses runs on it.
#pragma once

#include <termios.h>

#include <string_view>

namespace zel {

// Until ForgetOnFault(fd): on a fault, write `closing` (at most 255 bytes are kept) to `fd`
// and set `settings` on it. A second registration of the same descriptor replaces the first.
void GiveBackOnFault(int fd, const termios& settings, std::string_view closing);
void ForgetOnFault(int fd);

}  // namespace zel
