// The installer's few options and the texts they print. An answer given on the command line is
// taken as the form takes a line typed after its "? ": what the form could not be given (a
// comma outside quotes, a control character, more than its longest answer) is refused here.
#include "installer/commandline.h"

#include <array>

#include "installer/lineinput.h"
#include "shared/optionreader.h"

namespace zel {

namespace {

enum Option : std::size_t { kHelp, kVersion, kNew, kFirst, kLast, kMinutes };

constexpr std::array<CommandOption, 6> kOptions{{
    {"--help", 'h', ""},
    {"--version", 'V', ""},
    {"--new", 0, "DIR"},
    {"--first", 0, "NAME"},
    {"--last", 0, "NAME"},
    {"--minutes", 0, "N"},
}};

// Why the form could not have been given `typed` after its "? ", or nothing.
std::optional<std::string> Untypable(std::string_view typed) {
    if (typed.size() > kLongestAnswer) {
        return "is longer than the form takes (" + std::to_string(kLongestAnswer) +
               " characters)";
    }
    for (const char ch : typed) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 32 || code == 127) return std::string("holds a control character");
    }
    if (!AnswerFromLine(typed)) return std::string("holds a comma outside double quotes");
    return std::nullopt;
}

InstallerCommandLine Refused(std::string why) {
    InstallerCommandLine line;
    line.action = InstallerCommandLine::Action::Refuse;
    line.refusal = std::move(why);
    return line;
}

}  // namespace

InstallerCommandLine ParseInstallerCommandLine(const std::vector<std::string_view>& arguments) {
    InstallerCommandLine line;
    bool help = false;
    bool version = false;
    const std::vector<std::string> words(arguments.begin(), arguments.end());
    for (const ReadArgument& argument : ReadCommandLine(words, kOptions)) {
        if (argument.kind == ReadArgument::Kind::Wrong) {
            return Refused(argument.text);
        }
        if (argument.kind == ReadArgument::Kind::Word) {
            return Refused("unexpected argument " + argument.text);
        }
        const std::string_view name = kOptions[argument.option].longName;
        switch (argument.option) {
            case kHelp: help = true; break;
            case kVersion: version = true; break;
            case kNew:
                if (argument.text.empty()) {
                    return Refused("--new needs a directory");
                }
                line.newDirectory = argument.text;
                break;
            default:
                if (const auto why = Untypable(argument.text)) {
                    return Refused(std::string(name) + ": \"" + argument.text + "\" " + *why);
                }
                (argument.option == kFirst  ? line.firstName
                 : argument.option == kLast ? line.lastName
                                            : line.minutes) = *AnswerFromLine(argument.text);
                break;
        }
    }
    if (help) {
        line.action = InstallerCommandLine::Action::ShowHelp;
    } else if (version) {
        line.action = InstallerCommandLine::Action::ShowVersion;
    }
    return line;
}

std::string InstallerUsage() {
    return "Usage: zelinstl [--new DIR] [--first NAME] [--last NAME] [--minutes N]\n";
}

std::string InstallerHelp(std::string_view demoDirectory) {
    return InstallerUsage() +
           "Sets up the door in the current directory: shows the setup form, where B and C\n"
           "edit the sysop's first and last name and G the callers' time limit (10 to 90\n"
           "minutes). Q saves ZELGARTH.CFG and SETUP.DAT, X quits without saving. The form\n"
           "starts from the directory's setup.dat, which must hold four lines.\n"
           "\n"
           "  --new DIR      make DIR, new or empty, a door directory: a copy of the demo\n"
           "                 door directory's files; then set it up there\n"
           "  --first NAME   answer field B, the sysop's first name, without the form\n"
           "  --last NAME    answer field C, the sysop's last name, without the form\n"
           "  --minutes N    answer field G, the callers' time limit, without the form\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "With --first, --last or --minutes the form is not shown: the answers are taken\n"
           "as if typed there (an empty name keeps the name, a time outside 10 to 90\n"
           "becomes 60), the fields not named keep what setup.dat holds, and both files are\n"
           "saved as Q saves them. Long options may be shortened while unambiguous.\n"
           "\n"
           "Environment:\n"
           "  ZELGARTH_DEMO  the demo door directory --new copies, instead of\n"
           "                 " +
           std::string(demoDirectory) + "\n";
}

std::string InstallerVersion() { return std::string("zelinstl ") + ZEL_VERSION + "\n"; }

}  // namespace zel
