#include "runtime/linuxplatform.h"

#include <utility>

#include "platform/linux/console.h"
#include "platform/linux/endrequests.h"
#include "platform/linux/eventlog.h"
#include "platform/linux/files.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/linuxclock.h"
#include "platform/linux/links.h"
#include "monitoring/doorside.h"
#include "monitoring/nodesocket.h"
#include "runtime/deferredstartup.h"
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
        : endRequests(options.serveMonitors ? SignalEndRequests::RealTime::Later
                                            : SignalEndRequests::RealTime::WithTheOthers),
          links(options.line),
          log(options.logPath.empty() ? kEventLogName : options.logPath, options.node) {
        terminal = OpenTerminal(options, terminalProblem);
        if (terminal) {
            kind = options.sysopTerminal;
            auto paint = std::make_unique<CursesConsole>(screen, *terminal);
            localShell = std::make_unique<TerminalShell>(screen, *terminal, *paint, endRequests);
            localConsole = std::move(paint);
            localKeyboard = std::make_unique<CursesKeyboard>(*terminal);
        } else {
            localConsole = std::make_unique<NoConsole>();
            localShell = std::make_unique<NoShell>();
            localKeyboard = std::make_unique<NoKeyboard>();
        }
        SysopConsole* console = localConsole.get();
        Keyboard* keyboard = localKeyboard.get();
        CommandInterpreter* shell = localShell.get();
        // The sysop's monitors share the screen, the keys and the shell; a door whose socket
        // cannot be made runs on without them. The socket is made, and the log written, once
        // the caller's first bytes are on their way (or before the first wait; see
        // deferredstartup.h): a monitor that sees the caller's screen past those bytes always
        // finds the node, and the log keeps its order, the socket's outcome first.
        std::string why;
        if (options.serveMonitors) {
            log.Hold();
            monitors =
                MonitorServer::Prepare(screen, NodeSocketDirectory("."), options.node, log, why);
            if (!monitors) log.Write("monitor: the node's socket is not served, " + why);
        }
        if (monitors) {
            sharedConsole = std::make_unique<MonitoredConsole>(*localConsole, *monitors);
            monitorKeyboard = std::make_unique<MonitorKeyboard>(*monitors);
            mergedKeyboard = std::make_unique<MergedKeyboard>(*localKeyboard, *monitorKeyboard);
            monitorShell = std::make_unique<MonitorShell>(screen, *monitors, endRequests);
            routedShell =
                std::make_unique<ShellWhereKeyCameFrom>(*localShell, *monitorShell, *mergedKeyboard);
            console = sharedConsole.get();
            keyboard = mergedKeyboard.get();
            shell = routedShell.get();
        }
        timeSlice = std::make_unique<PollingTimeSlice>(*console, *keyboard, clock, terminal.get(),
                                                       endRequests);
        if (monitors) timeSlice->AlsoWakeFor(*monitors);
        TimeSlice* release = timeSlice.get();
        LinkDrivers* drivers = &links;
        if (options.serveMonitors) {
            startUp = std::make_unique<DeferredStartUp>(endRequests, log, monitors.get());
            startUpLinks = std::make_unique<LinkDriversFinishingStartUp>(links, *startUp);
            firstWait = std::make_unique<TimeSliceFinishingStartUp>(*timeSlice, *startUp);
            drivers = startUpLinks.get();
            release = firstWait.get();
        }
        bundle = std::make_unique<Platform>(Platform{screen, clock, *keyboard, *drivers, files,
                                                     *shell, *console, *release, endRequests, log});
    }

    // The signal handlers come first: curses installs its own for SIGINT and SIGTERM only where
    // it finds none, and those would end the program behind the door's back.
    SignalEndRequests endRequests;
    TextScreen screen;
    LinuxClock clock;
    LinuxLinkDrivers links;
    // From the door's directory as an absolute path, so that a failure names where it looked.
    LinuxFileSystem files{CurrentDirectory()};
    FileEventLog log;
    LinuxPlatformOptions::SysopTerminal kind = LinuxPlatformOptions::SysopTerminal::Headless;
    std::unique_ptr<CursesTerminal> terminal;
    std::string terminalProblem;
    std::unique_ptr<SysopConsole> localConsole;
    std::unique_ptr<CommandInterpreter> localShell;
    std::unique_ptr<Keyboard> localKeyboard;
    std::unique_ptr<MonitorServer> monitors;
    std::unique_ptr<MonitoredConsole> sharedConsole;
    std::unique_ptr<MonitorKeyboard> monitorKeyboard;
    std::unique_ptr<MergedKeyboard> mergedKeyboard;
    std::unique_ptr<MonitorShell> monitorShell;
    std::unique_ptr<ShellWhereKeyCameFrom> routedShell;
    std::unique_ptr<PollingTimeSlice> timeSlice;
    std::unique_ptr<DeferredStartUp> startUp;
    std::unique_ptr<LinkDriversFinishingStartUp> startUpLinks;
    std::unique_ptr<TimeSliceFinishingStartUp> firstWait;
    std::unique_ptr<Platform> bundle;
};

LinuxPlatform::LinuxPlatform(const LinuxPlatformOptions& options)
    : parts(std::make_unique<Parts>(options)) {}

LinuxPlatform::~LinuxPlatform() { Restore(); }

Platform& LinuxPlatform::platform() { return *parts->bundle; }

void LinuxPlatform::Restore() {
    // A visit that ended before its first output still leaves its lines in the log, and a
    // real-time signal that came meanwhile is taken as the end request it was, not as the
    // process's death once the signals are unblocked.
    parts->endRequests.InstallRealTime();
    parts->log.WriteHeld();
    if (parts->terminal) parts->terminal->End();
}

LinuxPlatformOptions::SysopTerminal LinuxPlatform::sysopTerminal() const { return parts->kind; }

const std::string& LinuxPlatform::terminalProblem() const { return parts->terminalProblem; }

const std::string& LinuxPlatform::lineProblem() const { return parts->links.problem(); }

}  // namespace zel
