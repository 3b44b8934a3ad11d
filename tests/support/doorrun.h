// The real door started for a remote caller: a drop file naming COM1 in a scratch directory,
// the caller's line (a socket pair, the BBS's pseudo-terminal, a pair of pipes, or a pty pair
// standing in for a serial line named by ZELGARTH_COM1) and, where there is one, the sysop's
// terminal on a pty read through a terminal emulator. A thread drains both sides all the time,
// so the door never blocks on a full line while a test waits or writes; every wait has a
// deadline and the door is killed when the run is destroyed.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/process.h"
#include "tests/support/vtscreen.h"

namespace zel::test {

// How the caller reaches the door.
enum class CallerLine {
    Socket,  // the door's standard input and output are one end of a socket pair
    Pty,     // the BBS's pty: its slave is the door's standard input, output and terminal
    Pipes,   // standard input and output are two pipes (an inetd-like host)
    Serial,  // ZELGARTH_COM1 names a pty slave; the door's own terminal is the sysop's
    // One end of a socket pair inherited as a descriptor above 2 and named by --socket and on
    // DOOR32.SYS; standard input and output are /dev/null, as under a host with socket I/O.
    InheritedSocket,
    // The door connects to a loopback listener of the test (--connect), with DOOR32.SYS.
    ConnectBack,
    // A real telnet client on a pty connected to a loopback listener of the test; the accepted
    // connection is inherited as with InheritedSocket, with --telnet. The caller's bytes are
    // what the client's terminal gets.
    TelnetClient,
};
const char* CallerLineName(CallerLine line);

// A DOOR32.SYS for a telnet caller (comm type 2) on the socket `handle`, 38400 bit/s, with the
// caller's real name, the minutes and the emulation (1 colour, 0 plain) on lines 6, 9 and 10.
std::string Door32SysFile(bool colour, const std::string& handle, int minutes = 60,
                          const std::string& name = "JOHN CALLER");

// A 52-line DOOR.SYS for a caller on COM1: "COM1:" on line 1, the speed on line 2, the name
// on line 10, the minutes on line 19 and "GR" (colour) or "NG" on line 20.
std::string DoorSysFile(bool colour, int minutes = 60, const std::string& name = "JOHN CALLER");

struct DoorRunOptions {
    CallerLine line = CallerLine::Socket;
    bool colour = true;
    // A pty named by ZELGARTH_LOCAL for the sysop (ignored for Serial, which always has the
    // sysop on the door's own terminal).
    bool sysopTerminal = false;
    std::vector<std::string> env;  // NAME=value, added
    // The drop file written into the directory and named (in lower case) on the command line
    // after `arguments`: DOOR.SYS for COM1 (DoorSysFile) when `dropFile` is empty.
    std::string dropFileName = "DOOR.SYS";
    std::string dropFile{};
    std::vector<std::string> arguments{};
    // With InheritedSocket and TelnetClient: false names the socket on DOOR32.SYS line 2 alone,
    // without --socket.
    bool socketOption = true;
    // A slow line: the caller takes about this many bytes a second (0: whatever arrives, at once).
    int callerBytesPerSecond = 0;
    // Words before the door's name: a program that starts it as another user (setpriv and its
    // options, given by full path). The directory must then be open to that user.
    std::vector<std::string> runAs{};
    // With runAs: the sysop's pty, which the door opens by name, is given to this user.
    int sysopPtyOwner = -1;
};

constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

class DoorRun {
public:
    // Writes the drop file into `dir` (which should hold the door's files) and starts the
    // door. The socket lines get DOOR32.SYS naming their socket unless `dropFile` is given.
    DoorRun(const ScratchDir& dir, const DoorRunOptions& options);
    ~DoorRun();
    DoorRun(const DoorRun&) = delete;
    DoorRun& operator=(const DoorRun&) = delete;

    // The caller's side.
    // False when the line is gone or takes nothing within the patience.
    bool CallerTypes(std::string_view bytes);
    // Waits until the caller's bytes (all received so far) satisfy `done`.
    bool CallerWaitFor(const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds deadline = kPatience);
    // Waits until `text` has arrived after the first `from` bytes.
    bool CallerReceives(std::string_view text, std::size_t from = 0,
                        std::chrono::milliseconds deadline = kPatience);
    std::string CallerBytes();
    // Where each read() of the caller's side ended, as offsets into CallerBytes: how the
    // caller's program got the bytes, one read at a time.
    std::vector<std::size_t> CallerReadEnds();
    // Closes the test's end of the caller's line, as a caller who drops the call.
    void HangUpCaller();
    // The caller stops taking what the door sends (the line stays open), or starts again.
    void CallerReading(bool reading);
    // Waits until the door's end of the line is gone (end of file or EIO on the test's end).
    bool CallerLineEnds(std::chrono::milliseconds deadline = kPatience);

    // The sysop's side (only when the run has a sysop terminal).
    bool HasSysop() const { return sysop != nullptr; }
    bool SysopTypes(std::string_view bytes);
    // Waits until the sysop's emulated screen satisfies `done`; `done` runs under the lock.
    // Waits until `done` holds for the caller's bytes and the sysop's screen, both as they
    // stand at one moment.
    bool BothWaitFor(const std::function<bool(const std::string&, const VtScreen&)>& done,
                     std::chrono::milliseconds deadline = kPatience);
    bool SysopWaitFor(const std::function<bool(const VtScreen&)>& done,
                      std::chrono::milliseconds deadline = kPatience);
    bool SysopSees(std::string_view text, std::chrono::milliseconds deadline = kPatience);
    std::string SysopRow(int row);
    std::string SysopScreenText();
    std::string SysopBytes();  // every byte painted on the sysop's terminal
    // Waits until `text` is among those bytes (for what is painted and gone again).
    bool SysopReceives(std::string_view text, std::chrono::milliseconds deadline = kPatience);

    // The process.
    pid_t pid() const { return door->pid(); }
    int ExitStatus(std::chrono::milliseconds deadline = kPatience) { return door->Wait(deadline); }
    bool Running() { return door->Running(); }
    void Signal(int sig);
    double CpuSeconds() const { return door->CpuSeconds(); }
    // A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
    long StatusKb(const std::string& field) const;
    // Everything the door wrote to its standard error.
    std::string StandardError() const;

    // The current settings of the caller's pty (Pty, Serial) and the sysop's pty, read by
    // opening the slave again; none when the run has no such pty.
    std::optional<termios> CallerPtySettings() const;
    std::optional<termios> SysopPtySettings() const;
    // The settings those ptys had before the door started.
    const termios& CallerPtyFound() const { return callerFound; }
    const termios& SysopPtyFound() const { return sysopFound; }

private:
    void Pump();
    void StopPump();
    bool WaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                    std::chrono::milliseconds deadline);

    CallerLine line;
    ScratchDir logs;        // standard error goes to a file here
    std::unique_ptr<PtyPair> callerPty;
    std::unique_ptr<PtyPair> sysopPty;
    std::unique_ptr<SocketPair> socket;
    Fd connection;  // the test's end of a connection made to its listener (ConnectBack)
    std::unique_ptr<PtyPair> clientPty;  // the telnet client's terminal (TelnetClient)
    std::unique_ptr<Child> telnetClient;
    Fd pipeToDoor, pipeFromDoor;  // the test's ends of the two pipes
    int callerWrite = -1, callerRead = -1;
    termios callerFound{}, sysopFound{};
    std::unique_ptr<Child> door;

    std::mutex mutex;
    std::condition_variable changed;
    std::string fromDoor;
    std::vector<std::size_t> callerReadEnds;
    std::string toSysop;
    bool callerEnded = false;
    bool hangUpAsked = false;
    bool sysopEnded = false;
    std::unique_ptr<VtScreen> sysop;
    Fd wakeRead, wakeWrite;
    bool stopping = false;
    int callerPace = 0;         // bytes a second the caller takes, 0 for no limit
    bool callerReading = true;
    std::thread pump;
};

// What a caller's ANSI-BBS terminal set to code page 437 takes in, for a UTF-8 VtScreen: every
// byte of 128 and above becomes the UTF-8 of its PC glyph, and the clears home the cursor as
// such terminals do (ESC "[2J", and FF, which a VT100 takes as a line feed). libvterm's own
// single-byte mode drops bit 7 and takes 0x80-0x9F as C1 controls, so it cannot stand for one.
std::string AsAnsiBbsTerminal(std::string_view bytes);
// The same for an xterm-class terminal with a PC font, which leaves the cursor where it is on
// ESC "[2J": the bytes of 128 and above become UTF-8, nothing else changes.
std::string AsXtermWithPcFont(std::string_view bytes);

}  // namespace zel::test
