#include "monitor/options.h"

#include <algorithm>
#include <string_view>

#include "shared/optionreader.h"

namespace zel::zelmon {

namespace {

enum Option : std::size_t { kDir, kList, kWatch, kHelp, kVersion };
constexpr CommandOption kOptions[] = {
    {"--dir", 'd', "DIR"}, {"--list", 'l', ""}, {"--watch", 'w', ""},
    {"--help", 'h', ""},   {"--version", 'V', ""},
};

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
    bool help = false, version = false, list = false;
    std::string error;
    std::vector<std::string> nodes;
    for (const ReadArgument& argument : ReadCommandLine(arguments, kOptions)) {
        switch (argument.kind) {
            case ReadArgument::Kind::Wrong:
                if (error.empty()) error = argument.text;
                break;
            case ReadArgument::Kind::Word: nodes.push_back(argument.text); break;
            case ReadArgument::Kind::Option:
                switch (argument.option) {
                    case kDir:
                        options.directory = argument.text;
                        if (options.directory.empty() && error.empty()) error = "--dir needs DIR";
                        break;
                    case kList: list = true; break;
                    case kWatch: options.watchOnly = true; break;
                    case kHelp: help = true; break;
                    case kVersion: version = true; break;
                    default: break;
                }
                break;
        }
    }
    // Help and version answer whatever else was given.
    if (help) {
        options.action = Options::Action::Help;
        return options;
    }
    if (version) {
        options.action = Options::Action::Version;
        return options;
    }
    if (!error.empty()) return Invalid(error);

    if (nodes.size() > 1) return Invalid("only one node may be given");
    if (!nodes.empty()) {
        if (!IsNodeNumber(nodes.front())) return Invalid("'" + nodes.front() + "' is no node number");
        options.node = std::stoi(nodes.front());
        options.action = Options::Action::Attach;
    }
    if (list) {
        if (!nodes.empty()) return Invalid("--list prints every node; it takes no NODE");
        if (options.watchOnly) return Invalid("--list attaches to no node; it cannot go with --watch");
        options.action = Options::Action::PrintList;
    }
    return options;
}

std::string HelpText() {
    return "Usage: zelmon [--dir DIR] [--watch] [NODE]\n"
           "       zelmon [--dir DIR] --list\n"
           "Watch the Zelgarth doors running on this machine and take over their sysop side.\n"
           "\n"
           "With no NODE, shows a live list of the running nodes: node, caller, speed, minutes\n"
           "left, what the caller is doing and how long the door has waited for a key (on a\n"
           "terminal of 40x10 or more; a narrow one leaves the speed and the idle time out).\n"
           "Choose a node with the arrow keys and Enter, or type its number, to attach to it.\n"
           "With NODE, attaches to that node at once.\n"
           "\n"
           "Attached (on a terminal of 80x25 or more, the door's screen), the terminal shows\n"
           "the node's local screen with its status row, where a tag says who holds the keys:\n"
           "this monitor, another monitor, the door's terminal or nobody. While this monitor\n"
           "holds them your keys are the sysop's keys: Alt+C chat, Alt+J shell (run on this\n"
           "terminal, as you), Alt+H hang up, Alt+R or Alt+X back to the BBS, Alt+minus and\n"
           "Alt+= take or give a minute. The first monitor attached has the keys; later ones\n"
           "watch. Ctrl-K takes the keys for this monitor, and the one that had them watches.\n"
           "Ctrl-] detaches and leaves the door running.\n"
           "\n"
           "  -d, --dir DIR   where the doors' sockets are (default: $ZELGARTH_RUN, else the\n"
           "                  directory \"nodes\" in the current directory)\n"
           "  -w, --watch     attach only to watch: no key is ever sent, Ctrl-K does nothing\n"
           "  -l, --list      print the list once as plain text (a header line, then a line\n"
           "                  per node, columns two blanks apart) and exit\n"
           "  -h, --help      show this help and exit\n"
           "  -V, --version   show the version and exit\n"
           "Long options may be shortened (--wa for --watch).\n"
           "\n"
           "Exit status: 0 detached with Ctrl-], the list left, or ended by SIGTERM, SIGHUP or\n"
           "SIGINT; 1 zelmon could not run (no terminal, no such node, the door refused it);\n"
           "2 a wrong command line; 3 the door attached to ended.\n";
}

}  // namespace zel::zelmon
