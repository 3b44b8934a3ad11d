#include "platform/linux/linuxplatform.h"

#include "platform/linux/console.h"
#include "platform/linux/endrequests.h"
#include "platform/linux/eventlog.h"
#include "platform/linux/files.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/linuxclock.h"
#include "platform/linux/links.h"
#include "platform/linux/shell.h"
#include "platform/linux/terminal.h"
#include "platform/linux/timeslice.h"

namespace zel {

namespace {

std::unique_ptr<CursesTerminal> OpenTerminal(const LinuxPlatformOptions& options,
                                             std::string& problem) {
    switch (options.sysopTerminal) {
        case LinuxPlatformOptions::SysopTerminal::Own: return CursesTerminal::OpenOwn(&problem);
        case LinuxPlatformOptions::SysopTerminal::Device:
            return CursesTerminal::OpenDevice(options.device, &problem);
        case LinuxPlatformOptions::SysopTerminal::Headless: return nullptr;
    }
    return nullptr;
}

}  // namespace

struct LinuxPlatform::Parts {
    explicit Parts(const LinuxPlatformOptions& options)
        : links(options.line),
          log(options.logPath.empty() ? kEventLogName : options.logPath, options.node) {
        terminal = OpenTerminal(options, terminalProblem);
        if (terminal) {
            kind = options.sysopTerminal;
            auto paint = std::make_unique<CursesConsole>(screen, *terminal);
            shell = std::make_unique<TerminalShell>(screen, *terminal, *paint, endRequests);
            console = std::move(paint);
            keyboard = std::make_unique<CursesKeyboard>(*terminal);
        } else {
            console = std::make_unique<NoConsole>();
            shell = std::make_unique<NoShell>();
            keyboard = std::make_unique<NoKeyboard>();
        }
        timeSlice =
            std::make_unique<PollingTimeSlice>(*console, *keyboard, clock, terminal.get(), endRequests);
        bundle = std::make_unique<Platform>(Platform{screen, clock, *keyboard, links, files, *shell,
                                                     *console, *timeSlice, endRequests, log});
    }

    // The signal handlers come first: curses installs its own for SIGINT and SIGTERM only where
    // it finds none, and those would end the program behind the door's back.
    SignalEndRequests endRequests;
    TextScreen screen;
    LinuxClock clock;
    LinuxLinkDrivers links;
    LinuxFileSystem files{"."};
    FileEventLog log;
    LinuxPlatformOptions::SysopTerminal kind = LinuxPlatformOptions::SysopTerminal::Headless;
    std::unique_ptr<CursesTerminal> terminal;
    std::string terminalProblem;
    std::unique_ptr<SysopConsole> console;
    std::unique_ptr<CommandInterpreter> shell;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<PollingTimeSlice> timeSlice;
    std::unique_ptr<Platform> bundle;
};

LinuxPlatform::LinuxPlatform(const LinuxPlatformOptions& options)
    : parts(std::make_unique<Parts>(options)) {}

LinuxPlatform::~LinuxPlatform() { Restore(); }

Platform& LinuxPlatform::platform() { return *parts->bundle; }

void LinuxPlatform::Restore() {
    if (parts->terminal) parts->terminal->End();
}

LinuxPlatformOptions::SysopTerminal LinuxPlatform::sysopTerminal() const { return parts->kind; }

const std::string& LinuxPlatform::terminalProblem() const { return parts->terminalProblem; }

const std::string& LinuxPlatform::lineProblem() const { return parts->links.problem(); }

}  // namespace zel
