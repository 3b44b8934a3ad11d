// The installer's few options and the texts they print.
#include "installer/commandline.h"

namespace zel {

InstallerCommandLine ParseInstallerCommandLine(const std::vector<std::string_view>& arguments) {
    InstallerCommandLine line;
    for (const std::string_view argument : arguments) {
        if (argument == "--help") {
            line.action = InstallerCommandLine::Action::ShowHelp;
        } else if (argument == "--version") {
            if (line.action != InstallerCommandLine::Action::ShowHelp) {
                line.action = InstallerCommandLine::Action::ShowVersion;
            }
        } else {
            const bool option = argument.size() > 1 && argument.front() == '-';
            return {InstallerCommandLine::Action::Refuse,
                    std::string(option ? "unknown option " : "unexpected argument ") +
                        std::string(argument)};
        }
    }
    return line;
}

std::string InstallerUsage() { return "Usage: zelinstl [--help] [--version]\n"; }

std::string InstallerHelp() {
    return InstallerUsage() +
           "Sets up the door in the current directory: shows the setup form, where B and C\n"
           "edit the sysop's first and last name and G the callers' time limit (10 to 90\n"
           "minutes). Q saves ZELGARTH.CFG and SETUP.DAT, X quits without saving. The form\n"
           "starts from the directory's setup.dat, which must hold four lines.\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n";
}

std::string InstallerVersion() { return std::string("zelinstl ") + ZEL_VERSION + "\n"; }

}  // namespace zel
