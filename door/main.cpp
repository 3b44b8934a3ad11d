// The door's entry: reads the command line, loads the caller before anything is shown, picks
// the sysop's terminal (the door's own, a named device, or none), builds the Linux platform and
// runs the visit. Every ordinary end returns 0; a drop file that cannot be read returns 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/mainflow.h"
#include "doorlayer/door.h"
#include "doorlayer/localscreen.h"
#include "platform/linux/files.h"
#include "platform/linux/linuxplatform.h"

namespace {

using zel::LinuxPlatformOptions;

std::string Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

// In local mode, and with the built-in serial driver, the sysop sits at the door's own
// terminal. With the caller on standard input and output, that terminal is the caller's: the
// local screen is then painted on ZELGARTH_LOCAL, or kept in memory only.
LinuxPlatformOptions SysopTerminalFor(const zel::CallerInfo& caller) {
    LinuxPlatformOptions options;
    const auto port = static_cast<std::int16_t>(zel::ParseNumber(caller.comPort));
    if (port == 0 || !Environment("ZELGARTH_COM" + std::to_string(port)).empty()) return options;
    const std::string device = Environment("ZELGARTH_LOCAL");
    if (device.empty()) {
        options.sysopTerminal = LinuxPlatformOptions::SysopTerminal::Headless;
    } else {
        options.sysopTerminal = LinuxPlatformOptions::SysopTerminal::Device;
        options.device = device;
    }
    return options;
}

// Before the door layer exists, messages go to the sysop's console as plain text: the device
// ZELGARTH_LOCAL names, else the door's own output. Never to standard error: under some BBSes
// it reaches the caller.
void WriteToLocalConsole(std::string text) {
    const std::string device = Environment("ZELGARTH_LOCAL");
    int fd = STDOUT_FILENO;
    if (!device.empty()) fd = open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    // A terminal in its ordinary mode turns LF into CR LF itself.
    if (isatty(fd)) {
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (fd != STDOUT_FILENO) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string path = zel::DropFilePath(arguments);

    zel::LinuxFileSystem files(".");
    zel::StartUp startUp = zel::LoadCaller(files, path);
    switch (startUp.outcome) {
        case zel::StartUp::Outcome::NotFound:
            WriteToLocalConsole("\x1b[2J\x1b[H\r\n" + startUp.message + "\r\n");
            return 0;
        case zel::StartUp::Outcome::Unreadable:
            WriteToLocalConsole(startUp.message + "\r\n");
            return 1;
        case zel::StartUp::Outcome::Ready:
            break;
    }

    const LinuxPlatformOptions options = SysopTerminalFor(startUp.caller);
    std::string reason;
    {
        zel::LinuxPlatform linuxPlatform(options);
        zel::Door door(linuxPlatform.platform());
        try {
            zel::RunVisit(door, startUp.caller);
        } catch (const zel::VisitEnded&) {
            // A caller's line that could not be opened says why better than the lost carrier.
            reason = linuxPlatform.lineProblem().empty() ? door.exitReason
                                                         : linuxPlatform.lineProblem();
        } catch (const std::exception& error) {
            // Not an ordinary end: still hand the sysop's terminal back in order.
            reason = error.what();
        }
        linuxPlatform.Restore();
    }
    if (!reason.empty() && options.sysopTerminal != LinuxPlatformOptions::SysopTerminal::Headless) {
        WriteToLocalConsole("zelgarth: " + reason + "\r\n");
    }
    return 0;
}
