// The command interpreter for the sysop: $SHELL (else /bin/sh) run interactively on the sysop's
// terminal with curses suspended, in a process group of its own with the terminal on 0, 1 and 2
// and no other descriptor, waited for (or hung up on an end request), and the terminal taken
// back with the screen's hardware cursor where the interpreter left the terminal's cursor. Used
// by the door's shell hot key through the CommandInterpreter interface.
#pragma once

#include <string>

#include "platform/linux/console.h"
#include "platform/linux/terminal.h"
#include "platform/platform.h"

namespace zel {

// The program to run: $SHELL when it is set and not empty, else /bin/sh.
std::string CommandInterpreterPath();

class TerminalShell final : public CommandInterpreter {
public:
    TerminalShell(TextScreen& screen, CursesTerminal& terminal, CursesConsole& console,
                  EndRequests& endRequests)
        : screen(screen), terminal(terminal), console(console), endRequests(endRequests) {}

    // Throws FileError 53 when the interpreter does not exist, 75 when it cannot be started
    // otherwise, 68 when the terminal has already been given back. An end request while it
    // runs hangs up its process group (SIGHUP, SIGKILL after a grace of 3 seconds) and returns,
    // so that the door can end the visit.
    void RunInteractive() override;

private:
    TextScreen& screen;
    CursesTerminal& terminal;
    CursesConsole& console;
    EndRequests& endRequests;
};

// A door without a sysop terminal has nowhere to run an interpreter: always FileError 68.
class NoShell final : public CommandInterpreter {
public:
    void RunInteractive() override;
};

}  // namespace zel
