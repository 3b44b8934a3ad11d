// The Linux platform of one program run, assembled: the sysop's terminal (ncursesw painter and
// keyboard, or none when headless), the node's socket for the sysop's monitors (sharing the
// screen, the keys and the shell), the clock, the files, the link drivers, the shell, the
// time-slice release, the end requests of the terminating signals and the event log. The
// destructor (and Restore) leaves the sysop's terminal as it was found.
#pragma once

#include <memory>
#include <string>

#include "line/linesettings.h"
#include "platform/platform.h"

namespace zel {

struct LinuxPlatformOptions {
    // Where the sysop's terminal is: the door's own (standard input and output), a named
    // device (ZELGARTH_LOCAL), or none at all (headless: the local screen is kept in memory).
    enum class SysopTerminal { Own, Device, Headless };
    SysopTerminal sysopTerminal = SysopTerminal::Own;
    std::string device;  // with Device
    LineSettings line;   // how the caller's line is reached
    int node = 0;        // the node's number (--node or the drop file); 0 when unknown
    std::string logPath;  // the event log (--log); empty for ZELGARTH.LOG in the directory
    // Whether the node's socket is served for the sysop's monitors (the door does; the
    // installer and the tests' platforms do not). The socket is then made, the real-time
    // signals' handlers installed and the log held until then written, once the caller's line
    // has taken its first bytes, or before the first wait when it never does.
    bool serveMonitors = false;
};

class LinuxPlatform {
public:
    explicit LinuxPlatform(const LinuxPlatformOptions& options);
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    Platform& platform();
    // Writes the log lines still held and installs the real-time signals' handlers (a visit that
    // ended before its first output), ends curses and restores the terminal; safe to call twice.
    void Restore();

    // The sysop terminal in use: Headless when the one asked for could not be opened (standard
    // input or output not a terminal, the device missing or no terminal, curses unable to start).
    LinuxPlatformOptions::SysopTerminal sysopTerminal() const;
    // Why the sysop's terminal asked for could not be used (TERM unset, unknown or dumb, no
    // terminal at all); empty when it is in use or none was asked for.
    const std::string& terminalProblem() const;

    // Why the caller's line could not be opened (a bad socket, a failed connection back), in
    // one line for the sysop; empty when it was.
    const std::string& lineProblem() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

}  // namespace zel
