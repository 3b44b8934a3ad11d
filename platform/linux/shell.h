// The command interpreter for the sysop: $SHELL (else /bin/sh) run interactively on the sysop's
// terminal with curses suspended, waited for, and the terminal taken back with the screen's
// hardware cursor where the interpreter left the terminal's cursor. Used by the door's shell
// hot key through the CommandInterpreter interface.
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
    TerminalShell(TextScreen& screen, CursesTerminal& terminal, CursesConsole& console)
        : screen(screen), terminal(terminal), console(console) {}

    // Throws FileError 53 when the interpreter does not exist, 75 when it cannot be started
    // otherwise, 68 when the terminal has already been given back.
    void RunInteractive() override;

private:
    TextScreen& screen;
    CursesTerminal& terminal;
    CursesConsole& console;
};

// A door without a sysop terminal has nowhere to run an interpreter: always FileError 68.
class NoShell final : public CommandInterpreter {
public:
    void RunInteractive() override;
};

}  // namespace zel
