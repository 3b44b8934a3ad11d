// The installer's entry: with --new, makes the door directory from the demo and goes there;
// reads "setup.dat" while the terminal is still plain (a failure is printed there and nothing
// is written); then either applies the answers the command line gives for fields B, C and G
// and saves, or takes the sysop's terminal for the setup form and gives it back before the
// program ends. Works in the current directory (DIR after --new).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "installer/commandline.h"
#include "installer/consolekeys.h"
#include "installer/newdoordirectory.h"
#include "installer/pcconsole.h"
#include "installer/setupform.h"
#include "platform/linux/eventlog.h"
#include "platform/linux/files.h"
#include "runtime/linuxplatform.h"
#include "shared/setupfile.h"

namespace {

void ReportFailure(const std::string& message) {
    std::fprintf(stderr, "zelinstl: %s\n", message.c_str());
}

// A failure of the setup itself: on the sysop's terminal and in the door's log, which the
// installer shares with every node. The installer makes no log of its own: outside a door
// directory (where the door has written none yet) the terminal alone has it.
void ReportAndLog(const std::string& message) {
    ReportFailure(message);
    zel::FileEventLog(zel::kEventLogName, 0, zel::NoSystemLog(), zel::FileEventLog::Missing::Skip)
        .Write("setup failed: " + message);
}

// The demo door directory that --new copies: the package's, or the one ZELGARTH_DEMO names
// (a source tree's demo/, say).
std::string DemoDirectory() {
    const char* named = std::getenv("ZELGARTH_DEMO");
    return named != nullptr && *named != '\0' ? named : ZEL_DEMO_DIR;
}

// What a sysop who ran the installer outside a door directory needs next: where one comes from.
void ReportNoDoorDirectory() {
    std::fprintf(stderr,
                 "zelinstl: %s is no door directory (no setup.dat). Make one from the demo\n"
                 "zelinstl: door directory %s and set it up there:\n"
                 "zelinstl: zelinstl --new DIR (the README's \"Installing\" and docs/sysop.md tell the steps)\n",
                 zel::CurrentDirectory().c_str(), DemoDirectory().c_str());
}

std::string Describe(const zel::FileError& error) {
    return zel::ErrorCodeText(error.code) + ": " + error.name;
}

}  // namespace

int main(int argc, char** argv) {
    const zel::InstallerCommandLine line =
        zel::ParseInstallerCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    switch (line.action) {
        case zel::InstallerCommandLine::Action::ShowHelp:
            std::fputs(zel::InstallerHelp(DemoDirectory()).c_str(), stdout);
            return 0;
        case zel::InstallerCommandLine::Action::ShowVersion:
            std::fputs(zel::InstallerVersion().c_str(), stdout);
            return 0;
        case zel::InstallerCommandLine::Action::Refuse:
            ReportFailure(line.refusal);
            std::fputs(zel::InstallerUsage().c_str(), stderr);
            return 2;
        case zel::InstallerCommandLine::Action::RunForm:
            break;
    }

    if (!line.newDirectory.empty()) {
        const std::string demo = DemoDirectory();
        const std::string problem = zel::MakeDoorDirectory(line.newDirectory, demo);
        if (!problem.empty()) {
            ReportFailure(problem);
            return 1;
        }
        if (chdir(line.newDirectory.c_str()) != 0) {
            ReportFailure("cannot go to " + line.newDirectory + ": " + std::strerror(errno));
            return 1;
        }
        std::printf("Made the door directory %s from %s.\n", line.newDirectory.c_str(),
                    demo.c_str());
        std::fflush(stdout);
    }

    zel::SetupValues values;
    try {
        zel::LinuxFileSystem files;
        values = zel::LoadSetupFile(files);
        if (line.AnswersFields()) {
            // The form's own rules, without the form: each answer as its field's editor
            // applies it, then the save of Q.
            if (line.firstName) zel::ApplyAnswer('B', *line.firstName, values);
            if (line.lastName) zel::ApplyAnswer('C', *line.lastName, values);
            if (line.minutes) zel::ApplyAnswer('G', *line.minutes, values);
            zel::SaveSetupFiles(files, values);
            std::printf("%s\n", std::string(zel::kSavedMessage).c_str());
            return 0;
        }
    } catch (const zel::FileError& error) {
        ReportAndLog(Describe(error));
        if (error.code == zel::ErrorCode::fileNotFound) ReportNoDoorDirectory();
        return 1;
    }

    zel::FormEnd end;
    try {
        // The terminal is the sysop's from here until `terminal` goes out of scope.
        zel::LinuxPlatform terminal(zel::LinuxPlatformOptions{});
        if (terminal.sysopTerminal() != zel::LinuxPlatformOptions::SysopTerminal::Own) {
            // Without a terminal no key could ever come: refuse rather than wait forever.
            const std::string& problem = terminal.terminalProblem();
            ReportAndLog("the setup form needs a terminal on standard input and output" +
                         (problem.empty() ? std::string() : ": " + problem));
            return 1;
        }
        zel::Platform& platform = terminal.platform();
        zel::PcConsole console(platform.screen);
        zel::ConsoleKeys keys(platform.keyboard, platform.console, platform.timeSlice,
                              platform.endRequests);
        end = zel::RunSetupForm(console, keys, platform.files, values);
        platform.console.Paint(true);
    } catch (const zel::FileError& error) {
        ReportAndLog(Describe(error));
        return 1;
    } catch (const zel::EndRequested&) {
        // Asked to end by a signal: the terminal is given back as it was found, nothing saved.
        return 0;
    } catch (const std::exception& error) {
        ReportAndLog(error.what());
        return 1;
    }

    // The closing message was drawn on the form's screen, which the terminal drops with curses:
    // repeat it where the sysop can still read it, between its two empty lines as drawn.
    if (end == zel::FormEnd::Saved) {
        std::printf("\n%s\n\n", std::string(zel::kSavedMessage).c_str());
    }
    return 0;
}
