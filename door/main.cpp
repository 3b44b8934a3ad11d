// The door's entry: reads the command line, loads the caller before anything is shown, decides
// where the caller and the sysop are, builds the Linux platform and runs the visit. Every
// ordinary end returns 0; a drop file that cannot be read, or local mode on a terminal that
// cannot show the screen, returns 1, a wrong command line 2. A start-up failure goes to the
// log (or, when the log cannot take it, the system log), to the sysop's console and to standard
// error when that is a terminal the caller is not on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/mainflow.h"
#include "door/options.h"
#include "door/startup.h"
#include "door/visitlog.h"
#include "doorlayer/door.h"
#include "platform/linux/eventlog.h"
#include "platform/linux/files.h"
#include "runtime/linuxplatform.h"

namespace {

using zel::LinuxPlatformOptions;
using zel::StartUpConsole;

std::string Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

zel::HostFacts ReadHostFacts() {
    zel::HostFacts facts;
    facts.sysopDevice = Environment("ZELGARTH_LOCAL");
    facts.serialDeviceFor = [](int port) {
        return !Environment("ZELGARTH_COM" + std::to_string(port)).empty();
    };
    facts.isOpenSocket = [](int fd) {
        struct stat status {};
        return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
    };
    return facts;
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// Every message before the door layer exists (and the reason a visit failed, after it) goes
// here, as plain text to the sysop's console. Never to the door's own output unless that
// terminal is the sysop's: under most hosts it is the caller's line. Standard error is
// ReportFailure's, below.
void ReportAtStartUp(const StartUpConsole& console, std::string text) {
    int fd = -1;
    switch (console.where) {
        case StartUpConsole::Where::Own: fd = STDOUT_FILENO; break;
        case StartUpConsole::Where::Device:
            fd = open(console.device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            break;
        case StartUpConsole::Where::None: return;
    }
    if (fd < 0) return;
    // A terminal in its ordinary mode turns LF into CR LF itself.
    if (isatty(fd)) {
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    }
    WriteAll(fd, text);
    if (fd != STDOUT_FILENO) close(fd);
}

// Whether descriptor `fd` and the file `other` stands for are one terminal device.
bool SameTerminal(int fd, const struct stat& other) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && S_ISCHR(other.st_mode) &&
           info.st_rdev == other.st_rdev;
}

bool SameTerminal(int fd, int other) {
    struct stat info {};
    return fstat(other, &info) == 0 && SameTerminal(fd, info);
}

// The door is a job that an interactive shell started on the terminal of its standard error:
// its own process group, in that terminal's foreground, in the shell's session. A host that
// puts a door on a pty of its own makes it (or a shell that runs it without job control) the
// session's leader, so this never holds for a caller's line.
bool ShellJobOnStandardError() {
    const pid_t group = getpgrp();
    return tcgetpgrp(STDERR_FILENO) == group && group == getpid() && getsid(0) != getpid();
}

// Standard error is told a start-up failure when it is a terminal the caller is not on: not
// the device of standard input or output (a host's own terminal, with the caller on a socket,
// say), or one the sysop's shell runs the door on by hand. Never twice on the terminal that
// the console has just told.
bool TellStandardError(const StartUpConsole& console) {
    if (!isatty(STDERR_FILENO)) return false;
    switch (console.where) {
        case StartUpConsole::Where::Own:
            if (SameTerminal(STDERR_FILENO, STDOUT_FILENO)) return false;
            break;
        case StartUpConsole::Where::Device: {
            struct stat device {};
            if (stat(console.device.c_str(), &device) == 0 && SameTerminal(STDERR_FILENO, device)) return false;
            break;
        }
        case StartUpConsole::Where::None: break;
    }
    const bool callersLine =
        SameTerminal(STDERR_FILENO, STDIN_FILENO) || SameTerminal(STDERR_FILENO, STDOUT_FILENO);
    return !callersLine || ShellJobOnStandardError();
}

// A failure before or at the start of the visit: `text` on the sysop's console, `line` (one
// line, no line end) on standard error where TellStandardError allows.
void ReportFailure(const StartUpConsole& console, const std::string& text, const std::string& line) {
    ReportAtStartUp(console, text);
    if (TellStandardError(console)) WriteAll(STDERR_FILENO, "zelgarth: " + line + "\n");
}

// How the caller reaches the door, in the log's words.
std::string LineDescription(const LinuxPlatformOptions& options, const std::string& comPort) {
    if (comPort == "0") return "local";
    switch (options.line.method) {
        case zel::LineSettings::Method::Socket: return "socket " + std::to_string(options.line.socketFd);
        case zel::LineSettings::Method::ConnectBack:
            return "connect " + options.line.connectHost + ":" + std::to_string(options.line.connectPort);
        case zel::LineSettings::Method::Stdio: break;
    }
    // The door's own terminal is the sysop's only while the caller is on a serial device.
    if (options.sysopTerminal == LinuxPlatformOptions::SysopTerminal::Own) {
        return "serial " + Environment("ZELGARTH_COM" + comPort);
    }
    return "standard input and output";
}

// The visit itself, logged from start to end; the reason it failed, if it did not end in the
// ordinary way.
struct DoorEnd {
    std::string reason;
    int status = 0;
};

DoorEnd RunDoor(const LinuxPlatformOptions& options, const zel::StartUp& startUp) {
    std::string reason;
    LinuxPlatformOptions served = options;
    served.serveMonitors = true;  // the door's sysop side, for zelmon
    zel::LinuxPlatform linuxPlatform(served);
    zel::Door door(linuxPlatform.platform());
    zel::EventLog& log = linuxPlatform.platform().log;
    if (const std::string& problem = linuxPlatform.terminalProblem(); !problem.empty()) {
        log.Write("the sysop's terminal cannot be used: " + problem);
        // In local mode the sysop is the caller: without the screen there is no visit. A
        // caller on a serial line is still served, with the local screen kept in memory.
        if (startUp.caller.comPort == "0") return {"the local screen cannot be shown: " + problem, 1};
        ReportAtStartUp(zel::ConsoleOf(options), "zelgarth: the local screen is off: " + problem + "\r\n");
    }
    try {
        zel::RunVisit(door, startUp.caller,
                      {startUp.kind, LineDescription(options, startUp.caller.comPort)});
    } catch (const zel::VisitEnded&) {
        // A caller's line that could not be opened says why better than the lost carrier.
        const std::string& lineProblem = linuxPlatform.lineProblem();
        reason = lineProblem.empty() ? door.supervision.ErrorReason() : lineProblem;
        log.Write(zel::VisitEndEvent(door) + (lineProblem.empty() ? "" : ", " + lineProblem));
    } catch (const std::exception& error) {
        // Not an ordinary end: still hand the sysop's terminal back in order.
        reason = error.what();
        log.Write(std::string("visit end: failure, ") + reason);
    }
    linuxPlatform.Restore();
    return {reason, 0};
}

}  // namespace

int main(int argc, char** argv) {
    const zel::DoorOptions options = zel::ParseOptions({argv + 1, argv + argc});
    const zel::HostFacts facts = ReadHostFacts();
    const StartUpConsole console = zel::ConsoleFor(options, facts);
    const std::string logPath = options.logPath.empty() ? zel::kEventLogName : options.logPath;
    // Start-up failures go to the log whether or not a console shows them: with the caller on
    // the door's own terminal the log is the only place they may go. Each names the door's
    // directory and the file, for a door started in the wrong one.
    const std::string doorDirectory = zel::CurrentDirectory();
    zel::FileEventLog startUpLog(logPath, options.node);
    switch (options.action) {
        case zel::DoorOptions::Action::Help: WriteAll(STDOUT_FILENO, zel::UsageText()); return 0;
        case zel::DoorOptions::Action::Version: WriteAll(STDOUT_FILENO, zel::VersionText()); return 0;
        case zel::DoorOptions::Action::Wrong: {
            const std::string event = zel::StartUpFailureEvent(doorDirectory, options.dropFile, options.problem);
            startUpLog.Write(event);
            const std::string text = zel::WrongCommandLineText(options.problem);
            // The usage line follows on standard error too.
            const std::string usage = text.substr(text.find('\n') + 1);
            ReportFailure(console, text, event + "\n" + usage.substr(0, usage.size() - 1));
            return 2;
        }
        case zel::DoorOptions::Action::Run: break;
    }

    zel::LinuxFileSystem files(".");
    zel::StartUp startUp =
        zel::LoadCaller(files, zel::DropFilePath({options.dropFile}), options.dropFile);
    const std::string failure = zel::StartUpFailureEvent(doorDirectory, options.dropFile, startUp.message);
    switch (startUp.outcome) {
        case zel::StartUp::Outcome::NotFound:
            startUpLog.Write(failure);
            ReportFailure(console, "\x1b[2J\x1b[H\r\n" + startUp.message + "\r\n", failure);
            return 0;
        case zel::StartUp::Outcome::Unreadable:
            startUpLog.Write(failure);
            ReportFailure(console, startUp.message + "\r\n", failure);
            return 1;
        case zel::StartUp::Outcome::Ready:
            break;
    }

    zel::VisitPlan plan = zel::PlanVisit(options, startUp, facts);
    plan.platform.logPath = logPath;
    startUp.caller.comPort = plan.comPort;
    const DoorEnd end = RunDoor(plan.platform, startUp);
    if (!end.reason.empty()) {
        ReportFailure(zel::ConsoleOf(plan.platform), "zelgarth: " + end.reason + "\r\n",
                      end.reason + " (door directory " + doorDirectory + ")");
    }
    return end.status;
}
