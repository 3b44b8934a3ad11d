// zelmon's own terminal: curses in raw mode on standard input and output, one PC screen of cells
// painted by the door's painter, the door's key decoding, the door's command interpreter runner,
// and the end requests of SIGTERM and SIGHUP. The list and the attached node share it.
#pragma once

#include <memory>

#include "platform/linux/console.h"
#include "platform/linux/endrequests.h"
#include "platform/linux/keyboard.h"
#include "monitoring/nodeconnection.h"
#include "platform/linux/shell.h"
#include "platform/linux/terminal.h"

namespace zel::zelmon {

struct MonitorTerminal {
    // Curses on the program's own terminal; nullptr when standard input and output are not one.
    static std::unique_ptr<MonitorTerminal> Open();

    SignalEndRequests endRequests;
    std::unique_ptr<CursesTerminal> terminal;
    TextScreen screen;
    std::unique_ptr<CursesConsole> console;
    std::unique_ptr<CursesKeyboard> keyboard;
    std::unique_ptr<TerminalShell> shell;
};

// Sleeps as WaitFor does, unless an end request has come; none when it has. One that comes
// while the caller was busy since its last look still cuts the sleep short: the end signals
// are held back from that look until the sleep lets them in.
std::optional<std::vector<Readiness>> SleepUnlessEnded(MonitorTerminal& terminal,
                                                       const std::vector<WaitHandle>& handles,
                                                       std::chrono::milliseconds timeout);

// Ctrl-], the key that leaves a node (or the list).
constexpr std::uint8_t kDetachKey = 0x1D;
// Ctrl-K, the key that takes the sysop's keys for this monitor: neither the door's hot keys nor
// its chat and line input use it.
constexpr std::uint8_t kTakeKey = 0x0B;

}  // namespace zel::zelmon
