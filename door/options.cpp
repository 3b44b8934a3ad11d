// The door's command line: a table of the options, each with what it sets, read by getopt_long
// (shared/optionreader.h) and applied in the order given. Options and the words of the drop
// file's path may be mixed, as hosts put the drop file first or last; "--" ends the options for
// a path that begins with a hyphen.
#include "door/options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "shared/optionreader.h"

namespace zel {

namespace {

constexpr std::string_view kUsageLine = "Usage: zelgarth [options] [DROPFILE]";
constexpr int kLargestPort = 65535;
constexpr int kLargestNode = 65535;

// A whole decimal number from `low` to `high` and nothing else, or none.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// HOST:PORT, or [HOST]:PORT for an address that holds colons itself.
bool ReadConnectTarget(std::string_view value, LineSettings& line, std::string& problem) {
    const std::size_t colon = value.rfind(':');
    std::string_view host = colon == std::string_view::npos ? value : value.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        problem = "--connect: write an address with colons in brackets, as [::1]:PORT";
        return false;
    }
    if (colon == std::string_view::npos || host.empty()) {
        problem = "--connect needs HOST:PORT, not \"" + std::string(value) + "\"";
        return false;
    }
    const auto port = WholeNumber(value.substr(colon + 1), 1, kLargestPort);
    if (!port) {
        problem = "--connect: the port must be a number from 1 to 65535, not \"" +
                  std::string(value.substr(colon + 1)) + "\"";
        return false;
    }
    line.connectHost = std::string(host);
    line.connectPort = *port;
    return true;
}

struct OptionRule {
    CommandOption option;
    // Applies the option; false with `problem` set when its value cannot be used.
    bool (*apply)(DoorOptions& options, std::string_view value, std::string& problem);
};

// A word of the drop file's path: the words are joined by blanks, as the BBS passed them.
void AddPathWord(DoorOptions& options, std::string_view word) {
    if (!options.dropFile.empty()) options.dropFile.push_back(' ');
    options.dropFile += word;
}

const char* MethodOption(LineSettings::Method method) {
    switch (method) {
        case LineSettings::Method::Stdio: return "--stdio";
        case LineSettings::Method::Socket: return "--socket";
        case LineSettings::Method::ConnectBack: return "--connect";
    }
    return "?";
}

// The three options that say where the caller is; only one of them may be given (twice the
// same is no conflict: the last value counts).
bool NameLine(DoorOptions& options, LineSettings::Method method, std::string& problem) {
    if (options.lineNamed && options.line.method != method) {
        problem = std::string(MethodOption(options.line.method)) + " and " + MethodOption(method) +
                  " both say where the caller is; give one of them";
        return false;
    }
    options.lineNamed = true;
    options.line.method = method;
    return true;
}

const OptionRule kRules[] = {
    {{"--socket", 'H', "FD"},
     [](DoorOptions& o, std::string_view value, std::string& problem) {
         const auto fd = WholeNumber(value, 0, 1 << 30);
         if (!fd) {
             problem = "--socket: \"" + std::string(value) + "\" is not a descriptor number";
             return false;
         }
         if (!NameLine(o, LineSettings::Method::Socket, problem)) return false;
         o.line.socketFd = *fd;
         return true;
     }},
    {{"--connect", 0, "HOST:PORT"},
     [](DoorOptions& o, std::string_view value, std::string& problem) {
         return NameLine(o, LineSettings::Method::ConnectBack, problem) &&
                ReadConnectTarget(value, o.line, problem);
     }},
    {{"--stdio", 0, ""},
     [](DoorOptions& o, std::string_view, std::string& problem) {
         return NameLine(o, LineSettings::Method::Stdio, problem);
     }},
    {{"--local", 'L', ""},
     [](DoorOptions& o, std::string_view, std::string&) {
         o.local = true;
         return true;
     }},
    {{"--node", 'N', "N"},
     [](DoorOptions& o, std::string_view value, std::string& problem) {
         const auto node = WholeNumber(value, 1, kLargestNode);
         if (!node) {
             problem = "--node: the node must be a number from 1 to 65535, not \"" +
                       std::string(value) + "\"";
             return false;
         }
         o.node = *node;
         return true;
     }},
    {{"--telnet", 0, ""},
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.telnet = true;
         return true;
     }},
    {{"--raw", 0, ""},
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.telnet = false;
         return true;
     }},
    {{"--utf8", 0, ""},
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.utf8 = true;
         o.line.utf8Keys = true;
         return true;
     }},
    {{"--utf8-keys", 0, ""},
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.utf8Keys = true;
         return true;
     }},
    {{"--log", 0, "PATH"},
     [](DoorOptions& o, std::string_view value, std::string& problem) {
         if (value.empty()) {
             problem = "--log needs a path";
             return false;
         }
         o.logPath = std::string(value);
         return true;
     }},
    // The drop file's path as an option's value, for hosts whose door settings put one there;
    // it is a word of the path like any other, in its place.
    {{"--dropfile", 'D', "PATH"},
     [](DoorOptions& o, std::string_view value, std::string&) {
         AddPathWord(o, value);
         return true;
     }},
    {{"--help", 'h', ""},
     [](DoorOptions& o, std::string_view, std::string&) {
         if (o.action == DoorOptions::Action::Run) o.action = DoorOptions::Action::Help;
         return true;
     }},
    {{"--version", 'V', ""},
     [](DoorOptions& o, std::string_view, std::string&) {
         if (o.action == DoorOptions::Action::Run) o.action = DoorOptions::Action::Version;
         return true;
     }},
};


}  // namespace

DoorOptions ParseOptions(const std::vector<std::string>& arguments) {
    DoorOptions options;
    std::string problem;
    auto fail = [&](std::string text) {
        if (problem.empty()) problem = std::move(text);
    };

    std::vector<CommandOption> known;
    for (const OptionRule& rule : kRules) known.push_back(rule.option);
    for (const ReadArgument& argument : ReadCommandLine(arguments, known)) {
        switch (argument.kind) {
            case ReadArgument::Kind::Word: AddPathWord(options, argument.text); break;
            case ReadArgument::Kind::Wrong: fail(argument.text); break;
            case ReadArgument::Kind::Option: {
                std::string valueProblem;
                if (!kRules[argument.option].apply(options, argument.text, valueProblem)) {
                    fail(valueProblem);
                }
                break;
            }
        }
    }
    if (options.local && options.lineNamed && options.line.method == LineSettings::Method::Stdio) {
        fail("--local and --stdio both claim the door's own terminal; give one of them");
    }
    if (!problem.empty()) {
        options.action = DoorOptions::Action::Wrong;
        options.problem = std::move(problem);
    }
    return options;
}

std::string WrongCommandLineText(const std::string& problem) {
    return "zelgarth: " + problem + "\n" + std::string(kUsageLine) +
           " (zelgarth --help: the options)\n";
}

std::string UsageText() {
    return std::string(kUsageLine) + "\n" +
           "Runs the Zelgarth headline door for one caller. DROPFILE is the drop file the BBS\n"
           "wrote (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, INFO.BBS, CALLINFO.BBS, SFDOORS.DAT,\n"
           "CHAIN.TXT or PCBOARD.SYS, any case); without one the door runs in local mode.\n"
           "Options may stand before or after it, a long one shortened while it stays\n"
           "unambiguous (--no 3); -- ends them.\n"
           "\n"
           "  -D, --dropfile PATH  the drop file's path, the same as DROPFILE\n"
           "\n"
           "Where the caller is (the default: standard input and output):\n"
           "  -H, --socket FD      the caller is the inherited socket FD\n"
           "  --connect HOST:PORT  connect to the BBS's listener at HOST:PORT and take that\n"
           "                       connection as the caller\n"
           "  --stdio              the caller is on standard input and output, whatever the\n"
           "                       drop file says\n"
           "  --telnet             speak telnet on the caller's line (a socket the BBS passes\n"
           "                       on untouched)\n"
           "  --raw                the caller's bytes as they come, no telnet (the default)\n"
           "  --utf8               the caller's terminal takes UTF-8, not code page 437\n"
           "  --utf8-keys          take the caller's keys as UTF-8 but send code page 437 (for\n"
           "                       a BBS that turns the door's screens into UTF-8 itself)\n"
           "\n"
           "The sysop:\n"
           "  -L, --local          the door's own terminal is the sysop's: the status row is\n"
           "                       drawn there and the sysop's keys are read from it\n"
           "  -N, --node N         the node's number, for the log and the sysop\n"
           "  --log PATH           the log file (default ZELGARTH.LOG in the door's directory)\n"
           "\n"
           "  -h, --help           show this help and end\n"
           "  -V, --version        show the version and end\n"
           "\n"
           "Environment:\n"
           "  ZELGARTH_LOCAL       a terminal device that is the sysop's (/dev/pts/7, say)\n"
           "  ZELGARTH_COMn        a serial device the door drives itself for COMn\n"
           "\n"
           "Without a drop file, --local or ZELGARTH_LOCAL, no terminal counts as the sysop's:\n"
           "a drop file naming port 0 then runs the caller on standard input and output with\n"
           "no status row and no sysop keys on that line.\n";
}

std::string VersionText() { return std::string("zelgarth ") + ZEL_VERSION + "\n"; }

}  // namespace zel
