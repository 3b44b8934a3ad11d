// The installer's command line: it takes no arguments but --help and --version, which answer on
// standard output and end the program before anything is read or drawn. Anything else is
// refused with one line naming it, so that a mistyped option never opens the form.
// Called by installer/main.cpp first of all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct InstallerCommandLine {
    enum class Action { RunForm, ShowHelp, ShowVersion, Refuse };
    Action action = Action::RunForm;
    std::string refusal;  // the one line naming the refused argument, for Refuse
};

// An argument that is not --help or --version refuses the whole line, wherever it stands;
// otherwise --help wins over --version.
InstallerCommandLine ParseInstallerCommandLine(const std::vector<std::string_view>& arguments);

// The text --help prints, ending in a line break; its first line is the usage line.
std::string InstallerHelp();
// "zelinstl " and the version, ending in a line break.
std::string InstallerVersion();
std::string InstallerUsage();

}  // namespace zel
