// The door's command line: a table of the options, each with what it sets, walked once over the
// arguments. Options and the words of the drop file's path may be mixed, as hosts put the
// drop file first or last; "--" ends the options for a path that begins with a hyphen.
#include "door/options.h"

#include <charconv>
#include <optional>
#include <string_view>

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
    std::string_view name;
    std::string_view valueName;  // empty for an option that takes no value
    // Applies the option; false with `problem` set when its value cannot be used.
    bool (*apply)(DoorOptions& options, std::string_view value, std::string& problem);
};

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
    {"--socket", "FD",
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
    {"--connect", "HOST:PORT",
     [](DoorOptions& o, std::string_view value, std::string& problem) {
         return NameLine(o, LineSettings::Method::ConnectBack, problem) &&
                ReadConnectTarget(value, o.line, problem);
     }},
    {"--stdio", "",
     [](DoorOptions& o, std::string_view, std::string& problem) {
         return NameLine(o, LineSettings::Method::Stdio, problem);
     }},
    {"--local", "",
     [](DoorOptions& o, std::string_view, std::string&) {
         o.local = true;
         return true;
     }},
    {"--node", "N",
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
    {"--telnet", "",
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.telnet = true;
         return true;
     }},
    {"--raw", "",
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.telnet = false;
         return true;
     }},
    {"--utf8", "",
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.utf8 = true;
         o.line.utf8Keys = true;
         return true;
     }},
    {"--utf8-keys", "",
     [](DoorOptions& o, std::string_view, std::string&) {
         o.line.utf8Keys = true;
         return true;
     }},
    {"--log", "PATH",
     [](DoorOptions& o, std::string_view value, std::string& problem) {
         if (value.empty()) {
             problem = "--log needs a path";
             return false;
         }
         o.logPath = std::string(value);
         return true;
     }},
    {"--help", "",
     [](DoorOptions& o, std::string_view, std::string&) {
         if (o.action == DoorOptions::Action::Run) o.action = DoorOptions::Action::Help;
         return true;
     }},
    {"--version", "",
     [](DoorOptions& o, std::string_view, std::string&) {
         if (o.action == DoorOptions::Action::Run) o.action = DoorOptions::Action::Version;
         return true;
     }},
};

const OptionRule* RuleFor(std::string_view name) {
    for (const OptionRule& rule : kRules) {
        if (rule.name == name) return &rule;
    }
    return nullptr;
}

}  // namespace

DoorOptions ParseOptions(const std::vector<std::string>& arguments) {
    DoorOptions options;
    std::string problem;
    auto fail = [&](std::string text) {
        if (problem.empty()) problem = std::move(text);
    };
    auto addWord = [&](const std::string& word) {
        if (!options.dropFile.empty()) options.dropFile.push_back(' ');
        options.dropFile += word;
    };

    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            addWord(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const OptionRule* rule = RuleFor(name);
        if (!rule) {
            fail("unknown option " + std::string(name));
            continue;
        }
        std::string_view value;
        if (rule->valueName.empty()) {
            if (equals != std::string::npos) {
                fail(std::string(name) + " takes no value");
                continue;
            }
        } else if (equals != std::string::npos) {
            value = std::string_view(argument).substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            fail(std::string(name) + " needs " + std::string(rule->valueName));
            continue;
        }
        std::string valueProblem;
        if (!rule->apply(options, value, valueProblem)) fail(valueProblem);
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
           "\n"
           "Where the caller is (the default: standard input and output):\n"
           "  --socket FD          the caller is the inherited socket FD\n"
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
           "  --local              the door's own terminal is the sysop's: the status row is\n"
           "                       drawn there and the sysop's keys are read from it\n"
           "  --node N             the node's number, for the log and the sysop\n"
           "  --log PATH           the log file (default ZELGARTH.LOG in the door's directory)\n"
           "\n"
           "  --help               show this help and end\n"
           "  --version            show the version and end\n"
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
