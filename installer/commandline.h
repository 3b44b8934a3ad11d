// The installer's command line: --help and --version (-h, -V), which answer on standard output
// and end the program before anything is read or drawn; --new DIR, which makes a door
// directory from the demo and goes on there; and --first, --last and --minutes, which answer
// the form's fields B, C and G without showing it. Anything else is refused with one line
// naming it, so that a mistyped option never opens the form. Called by installer/main.cpp
// first of all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct InstallerCommandLine {
    enum class Action { RunForm, ShowHelp, ShowVersion, Refuse };
    Action action = Action::RunForm;
    std::string refusal;  // the one line naming the refused argument, for Refuse
    // --new: the directory to make from the demo; empty when not given.
    std::string newDirectory;
    // The answers for fields B, C and G as the form's line input leaves a typed line (blanks
    // at the ends and enclosing quotes dropped); none for a field not answered. With any of
    // them the form is not shown.
    std::optional<std::string> firstName, lastName, minutes;
    bool AnswersFields() const { return firstName || lastName || minutes; }
};

// A wrong argument refuses the whole line, wherever it stands; otherwise --help wins over
// --version, and both over the rest. Long options may be shortened while unambiguous.
InstallerCommandLine ParseInstallerCommandLine(const std::vector<std::string_view>& arguments);

// The text --help prints, ending in a line break; its first line is the usage line.
// `demoDirectory` is the one --new copies.
std::string InstallerHelp(std::string_view demoDirectory);
// "zelinstl " and the version, ending in a line break.
std::string InstallerVersion();
std::string InstallerUsage();

}  // namespace zel
