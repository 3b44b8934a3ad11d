// The installer's setup form: the framed 80x25 form drawn through the PC console, the form loop
// over the sysop's keys, the six field editors and the save with its closing message. Knows the
// console, the console line input, the key waits and the setup files; installer/main.cpp runs it.
#pragma once

#include <string>
#include <string_view>

#include "installer/consolekeys.h"
#include "installer/pcconsole.h"
#include "shared/setupfile.h"

namespace zel {

// Shown after a save, between two empty lines.
inline constexpr std::string_view kSavedMessage =
    "Have successfully created the ZELGARTH.CFG control file.";

// Clears the screen in the current colours, then draws rows 1 to 24 and the values.
void DrawForm(PcConsole& console, const SetupValues& values);

// The value that field G takes from an answer: the answer as typed when it is not empty and
// its leading number is above 9 and below 91, else "60".
std::string TimeLimitFromAnswer(std::string_view answer);

// Applies one answer, as the console line input returns it, to field B, C or G of `values`:
// a name when the answer is not empty, the time limit by TimeLimitFromAnswer. The answers of
// A, D and F, and other letters, change nothing. The field editors and the installer's
// command-line answers both apply theirs here.
void ApplyAnswer(char field, std::string_view answer, SetupValues& values);

// Runs the editor of field A, B, C, D, F or G (upper case): clears its input area, reads one
// answer with the console line input and applies it to `values`. Other letters do nothing.
void EditField(char field, PcConsole& console, ConsoleKeys& keys, SetupValues& values);

enum class FormEnd { Saved, Abandoned };

// The form loop: draws the form and acts on each key until Q (both files written, the closing
// message shown, light grey on black set) or X (screen cleared, nothing written). Throws
// FileError when a file cannot be written, EndRequested when the program is asked to end.
FormEnd RunSetupForm(PcConsole& console, ConsoleKeys& keys, FileSystem& files,
                     SetupValues& values);

}  // namespace zel
