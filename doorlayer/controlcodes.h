// The fixed control strings that the door initialisation provides to the output and input
// areas: the line break, the erase piece, the bell, the clear screens and the colour resets the
// caller receives, and the single keys that the line input and chat react to.
#pragma once

#include <string_view>

namespace zel {

constexpr std::string_view kLineBreak = "\r\n";
// BS sp BS, a space, BS sp BS: blanks the character left of the cursor and stands on it.
constexpr std::string_view kErasePiece = "\b \b \b \b";
constexpr std::string_view kBell = "\a";
constexpr std::string_view kFormFeed = "\f";
// The clear ends with a home: PC ANSI terminals home the cursor on ESC "[2J" by themselves,
// xterm-class terminals leave it where it was.
constexpr std::string_view kAnsiClear = "\x1b[0m\x1b[2J\x1b[H";
constexpr std::string_view kColourReset = "\x1b[0m";
constexpr std::string_view kBlackBackground = "\x1b[40m";

// Keys as the merged input stream delivers them, one character each.
constexpr std::string_view kNul{"\0", 1};
constexpr std::string_view kBackspace = "\b";
constexpr std::string_view kDelete = "\x7f";  // what most terminals send for Backspace
constexpr std::string_view kReturn = "\r";
constexpr std::string_view kEscape = "\x1b";

}  // namespace zel
