// zelmon's command line, read by getopt_long: [-d DIR] [-w] [NODE], -l, -h, -V. Long options
// may be shortened while they stay unambiguous (--wa for --watch).
#pragma once

#include <string>
#include <vector>

namespace zel::zelmon {

struct Options {
    enum class Action { List, Attach, PrintList, Help, Version, Invalid };
    Action action = Action::List;
    int node = 0;           // with Attach
    bool watchOnly = false;  // List and Attach: attach only to watch, never sending a key
    std::string directory;  // empty: the default (ZELGARTH_RUN, else ./nodes)
    std::string error;      // with Invalid: what is wrong, for one line
};

Options ParseOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string HelpText();

// Why zelmon ended, as its exit status says.
enum ExitStatus : int {
    kExitDone = 0,       // detached by the sysop, the list left, or asked to end by a signal
    kExitFailed = 1,     // it could not run: no terminal, no such node, refused or distrusted
    kExitWrongUsage = 2, // a wrong command line
    kExitNodeEnded = 3,  // the door attached to ended (the visit is over)
};

}  // namespace zel::zelmon
