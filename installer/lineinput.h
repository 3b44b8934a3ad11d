// The console line input of the installer's PC console: writes "? ", takes a typed line (BS
// erases, Enter ends), then trims it, drops enclosing double quotes and refuses a comma outside
// quotes with "Redo from start" before asking again. Draws through PcConsole and waits through
// ConsoleKeys; the setup form's field editors call it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "installer/consolekeys.h"
#include "installer/pcconsole.h"

namespace zel {

// The longest answer the input takes; further characters are not taken.
constexpr std::size_t kLongestAnswer = 255;

// The answer that a typed line gives: blanks at both ends dropped, enclosing double quotes
// dropped (a line that opens a quote and never closes it runs to its end); nullopt when a
// comma stands outside quotes, so that the line must be typed again.
std::optional<std::string> AnswerFromLine(std::string_view typed);

// Writes "? " at the cursor and returns the first acceptable answer; after a refused line it
// writes "Redo from start" on the next row and asks again below it. Throws EndRequested.
std::string LineInput(PcConsole& console, ConsoleKeys& keys);

}  // namespace zel
