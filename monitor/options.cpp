#include "monitor/options.h"

#include <algorithm>

namespace zel::zelmon {

namespace {

bool IsNodeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(text) > 0;
}

Options Invalid(std::string error) {
    Options options;
    options.action = Options::Action::Invalid;
    options.error = std::move(error);
    return options;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool nodeGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            options.action = Options::Action::Help;
            return options;
        }
        if (argument == "-V" || argument == "--version") {
            options.action = Options::Action::Version;
            return options;
        }
        if (argument == "-d" || argument == "--dir") {
            if (i + 1 >= arguments.size()) return Invalid(argument + " needs a directory");
            options.directory = arguments[++i];
            if (options.directory.empty()) return Invalid(argument + " needs a directory");
            continue;
        }
        if (argument.rfind("--dir=", 0) == 0) {
            options.directory = argument.substr(6);
            if (options.directory.empty()) return Invalid("--dir needs a directory");
            continue;
        }
        if (!argument.empty() && argument[0] == '-') {
            return Invalid("unknown option '" + argument + "'");
        }
        if (nodeGiven) return Invalid("only one node may be given");
        if (!IsNodeNumber(argument)) return Invalid("'" + argument + "' is no node number");
        options.node = std::stoi(argument);
        options.action = Options::Action::Attach;
        nodeGiven = true;
    }
    return options;
}

std::string HelpText() {
    return "Usage: zelmon [--dir DIR] [NODE]\n"
           "Watch the Zelgarth doors running on this machine and take over their sysop side.\n"
           "\n"
           "With no NODE, shows a live list of the running nodes: node, caller, speed, minutes\n"
           "left, what the caller is doing and how long the door has waited for a key. Choose\n"
           "a node with the arrow keys and Enter, or type its number, to attach to it.\n"
           "With NODE, attaches to that node at once.\n"
           "\n"
           "Attached, the terminal shows the node's local screen with its status row, and your\n"
           "keys are the sysop's keys: Alt+C chat, Alt+J shell (run on this terminal, as you),\n"
           "Alt+H hang up, Alt+R or Alt+X back to the BBS, Alt+minus and Alt+= take or give a\n"
           "minute. The first monitor attached to a node has its keys; later ones watch.\n"
           "Ctrl-] detaches and leaves the door running.\n"
           "\n"
           "  -d, --dir DIR   where the doors' sockets are (default: $ZELGARTH_RUN, else the\n"
           "                  directory \"nodes\" in the current directory)\n"
           "  -h, --help      show this help and exit\n"
           "  -V, --version   show the version and exit\n";
}

}  // namespace zel::zelmon
