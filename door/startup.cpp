// The start-up decision of where the caller and the sysop are. Hosts write port 0 (COM0:,
// DOOR32.SYS comm type 0) for a caller on the door's standard input and output, so port 0
// proves nothing about who sits at that terminal: only the absence of a drop file, --local, or
// ZELGARTH_LOCAL says where the sysop is.
#include "door/startup.h"

#include "doorlayer/localscreen.h"

namespace zel {

namespace {

using Terminal = LinuxPlatformOptions::SysopTerminal;

const std::string kLocalModePort = "0";
const std::string kFirstPort = "1";

// The ways the caller can be reached, before they are written into the platform's options.
enum class CallerAt { LocalMode, Stdio, Socket, ConnectBack, Serial };

// The sysop's terminal when the caller is not on the door's own one.
void SysopAway(LinuxPlatformOptions& platform, const DoorOptions& options, bool dropFileGiven,
               const HostFacts& facts) {
    if (options.local || (!dropFileGiven && facts.sysopDevice.empty())) {
        platform.sysopTerminal = Terminal::Own;
    } else if (!facts.sysopDevice.empty()) {
        platform.sysopTerminal = Terminal::Device;
        platform.device = facts.sysopDevice;
    } else {
        platform.sysopTerminal = Terminal::Headless;
    }
}

CallerAt WhereTheCallerIs(const DoorOptions& options, const StartUp& loaded, bool dropFileGiven,
                          int port, const HostFacts& facts) {
    if (options.lineNamed) {
        switch (options.line.method) {
            case LineSettings::Method::Stdio: return CallerAt::Stdio;
            case LineSettings::Method::Socket: return CallerAt::Socket;
            case LineSettings::Method::ConnectBack: return CallerAt::ConnectBack;
        }
    }
    // Handles 0 to 2 are the door's standard descriptors: that is a caller on stdio.
    if (loaded.line.comm == DropFileLine::Comm::Telnet && loaded.line.handle > 2 &&
        facts.isOpenSocket && facts.isOpenSocket(loaded.line.handle)) {
        return CallerAt::Socket;
    }
    if (port > 0 && facts.serialDeviceFor && facts.serialDeviceFor(port)) return CallerAt::Serial;
    if (!dropFileGiven || options.local) return CallerAt::LocalMode;
    return CallerAt::Stdio;
}

}  // namespace

StartUpConsole ConsoleFor(const DoorOptions& options, const HostFacts& facts) {
    StartUpConsole console;
    if (options.local || (options.dropFile.empty() && facts.sysopDevice.empty())) {
        console.where = StartUpConsole::Where::Own;
    } else if (!facts.sysopDevice.empty()) {
        console.where = StartUpConsole::Where::Device;
        console.device = facts.sysopDevice;
    }
    return console;
}

StartUpConsole ConsoleOf(const LinuxPlatformOptions& platform) {
    StartUpConsole console;
    switch (platform.sysopTerminal) {
        case Terminal::Own: console.where = StartUpConsole::Where::Own; break;
        case Terminal::Device:
            console.where = StartUpConsole::Where::Device;
            console.device = platform.device;
            break;
        case Terminal::Headless: break;
    }
    return console;
}

VisitPlan PlanVisit(const DoorOptions& options, const StartUp& loaded, const HostFacts& facts) {
    VisitPlan plan;
    LinuxPlatformOptions& platform = plan.platform;
    platform.line = options.line;
    platform.node = options.node != 0 ? options.node : loaded.line.node;

    const bool dropFileGiven = !options.dropFile.empty();
    // The loader has checked that a drop file's port is a number from 0 up.
    const int port = ParseNumber(loaded.caller.comPort);
    const CallerAt caller = WhereTheCallerIs(options, loaded, dropFileGiven, port, facts);

    switch (caller) {
        case CallerAt::LocalMode:
            platform.sysopTerminal = Terminal::Own;
            platform.line.method = LineSettings::Method::Stdio;
            break;
        case CallerAt::Serial:
            // The caller is on the device the sysop named: the door's own terminal is the
            // sysop's, as it is set up for the built-in serial driver.
            platform.sysopTerminal = Terminal::Own;
            platform.line.method = LineSettings::Method::Stdio;
            break;
        case CallerAt::Stdio:
            platform.line.method = LineSettings::Method::Stdio;
            platform.line.serialDevices = false;
            // The door's own terminal is the caller's: never the sysop's.
            if (facts.sysopDevice.empty()) {
                platform.sysopTerminal = Terminal::Headless;
            } else {
                platform.sysopTerminal = Terminal::Device;
                platform.device = facts.sysopDevice;
            }
            break;
        case CallerAt::Socket:
            if (!options.lineNamed) platform.line.socketFd = loaded.line.handle;
            platform.line.method = LineSettings::Method::Socket;
            SysopAway(platform, options, dropFileGiven, facts);
            break;
        case CallerAt::ConnectBack: SysopAway(platform, options, dropFileGiven, facts); break;
    }
    // A line with no port of its own in the drop file is the first port.
    const std::string& linePort = port > 0 ? loaded.caller.comPort : kFirstPort;
    plan.comPort = caller == CallerAt::LocalMode ? kLocalModePort : linePort;
    return plan;
}

}  // namespace zel
