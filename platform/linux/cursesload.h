// The curses library, loaded when a sysop's terminal is first opened rather than by the loader
// at every start: a door whose caller is on a socket and whose sysop watches from elsewhere (or
// not at all) never needs it, and mapping and binding it was a fifth of the door's way to its
// first byte. cursesload.cpp defines the curses functions and variables the terminal, the
// painter and the keyboard use under their own names, so those files call curses as usual.
// Called by CursesTerminal before curses starts.
#pragma once

#include <string>

namespace zel {

// Loads the curses library once and binds every function the program uses; false, with the
// reason in `problem` when given, when it cannot be loaded or lacks one of them. No curses
// function may be called before it has returned true.
bool LoadCurses(std::string* problem = nullptr);

}  // namespace zel
