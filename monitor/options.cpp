#include "monitor/options.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

namespace zel::zelmon {

namespace {

struct OptionSpec {
    const char* name;     // the long name, without its hyphens
    char letter;          // the short one
    const char* value;    // as the help names the value; nullptr: it takes none
};

constexpr OptionSpec kOptions[] = {
    {"dir", 'd', "DIR"}, {"list", 'l', nullptr}, {"watch", 'w', nullptr},
    {"help", 'h', nullptr}, {"version", 'V', nullptr},
};

const OptionSpec* SpecOfLetter(int letter) {
    for (const OptionSpec& spec : kOptions) {
        if (spec.letter == letter) return &spec;
    }
    return nullptr;
}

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

// The line for a long option getopt_long could not place, as it was written: unknown, or the
// start of more than one.
std::string UnplacedLongText(const std::string& argument) {
    const std::string written = argument.substr(0, argument.find('='));
    std::vector<std::string> names;
    for (const OptionSpec& spec : kOptions) {
        const std::string name = std::string("--") + spec.name;
        if (name.starts_with(written)) names.push_back(name);
    }
    if (names.size() < 2) return "unknown option " + written;
    std::string text = "ambiguous option " + written + ": ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    std::string letters = ":";  // ':' first: a missing value is told apart, and nothing printed
    std::vector<struct option> longOptions;
    for (const OptionSpec& spec : kOptions) {
        letters.push_back(spec.letter);
        if (spec.value) letters.push_back(':');
        longOptions.push_back({spec.name, spec.value ? required_argument : no_argument, nullptr,
                               spec.letter});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long wants writable words and the program's name before them.
    std::vector<std::string> words{"zelmon"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    Options options;
    bool help = false, version = false, list = false;
    std::string error;
    const auto fail = [&](std::string text) {
        if (error.empty()) error = std::move(text);
    };
    optind = 0;  // 0, not 1: glibc then starts afresh
    opterr = 0;
    for (;;) {
        const int answer = getopt_long(argc, argv.data(), letters.c_str(), longOptions.data(), nullptr);
        if (answer == -1) break;
        // The argument getopt_long has just stepped past, for the wording of a failure.
        const std::string& last = words[static_cast<std::size_t>(std::clamp(optind - 1, 1, argc - 1))];
        const bool writtenLong = last.starts_with("--");
        if (answer == ':') {
            const OptionSpec* spec = SpecOfLetter(optopt);
            fail((writtenLong ? std::string("--") + spec->name : std::string("-") + spec->letter) +
                 " needs " + spec->value);
            continue;
        }
        if (answer == '?') {
            const OptionSpec* spec = SpecOfLetter(optopt);
            if (spec && writtenLong) {
                fail(std::string("--") + spec->name + " takes no value");
            } else if (optopt != 0) {
                fail(std::string("unknown option -") + static_cast<char>(optopt));
            } else {
                fail(UnplacedLongText(last));
            }
            continue;
        }
        switch (answer) {
            case 'd':
                options.directory = optarg;
                if (options.directory.empty()) fail(std::string(writtenLong ? "--dir" : "-d") + " needs DIR");
                break;
            case 'l': list = true; break;
            case 'w': options.watchOnly = true; break;
            case 'h': help = true; break;
            case 'V': version = true; break;
            default: break;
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

    // getopt_long has moved the words that are no options to the end.
    const std::vector<std::string> nodes(words.begin() + optind, words.end());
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
