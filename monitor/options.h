// zelmon's command line: [--dir DIR] [NODE], --help, --version.
#pragma once

#include <string>
#include <vector>

namespace zel::zelmon {

struct Options {
    enum class Action { List, Attach, Help, Version, Invalid };
    Action action = Action::List;
    int node = 0;           // with Attach
    std::string directory;  // empty: the default (ZELGARTH_RUN, else ./nodes)
    std::string error;      // with Invalid: what is wrong, for one line
};

Options ParseOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string HelpText();

}  // namespace zel::zelmon
