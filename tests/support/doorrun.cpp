#include "tests/support/doorrun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "line/utf8.h"

namespace zel::test {

namespace {

// Reads a terminal's settings through a short-lived descriptor of its own, which works after our
// slave end has been closed. O_NOCTTY keeps the test from acquiring the pty as its controlling
// terminal, and O_NONBLOCK keeps the open from waiting for a carrier.
std::optional<termios> SettingsOf(const std::string& slaveName) {
    const int fd = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    termios settings{};
    const bool got = tcgetattr(fd, &settings) == 0;
    close(fd);
    if (!got) return std::nullopt;
    return settings;
}

// Used on a slave still open, before the door starts, to keep the settings as they were found. If
// the query fails, the result stays all zero.
termios SettingsOf(const Fd& slave) {
    termios settings{};
    tcgetattr(slave.get(), &settings);
    return settings;
}

// Reads what `fd` holds now; false when the far end is gone.
bool Drain(int fd, std::string& into, std::size_t most = 65536) {
    char chunk[65536];
    const ssize_t n = read(fd, chunk, std::min(most, sizeof chunk));
    if (n > 0) {
        into.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    // A read of 0 is the end of a socket or pipe. A pty master whose slaves are all closed fails
    // with EIO instead, so errors other than "try again" count as the end too.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Writes all of `bytes` to a non-blocking descriptor, waiting while it is full; false when the
// far end is gone or takes nothing within the patience.
bool WriteEverything(int fd, std::string_view bytes) {
    if (fd < 0) return false;
    // One deadline for the whole call, so a far end that takes a few bytes now and then cannot
    // stretch the wait for ever.
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            // A non-blocking write may take only part of the bytes, so the loop goes on with the
            // rest.
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left.count()));
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    }
    return true;
}

// A negative descriptor, as after a connection that never came, is passed over. The flag belongs
// to the open file description, and the door holds the opposite end, so the door's own reads and
// writes keep their mode.
void MakeNonBlocking(int fd) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A TCP listener on the loopback address, as hosts open one; its port through `port`.
Fd LoopbackListener(int& port) {
    Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialiser, which asks the kernel for a free one; getsockname
    // then reads back the port it chose, so parallel runs do not collide.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener.get() < 0 || bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener.get(), 1) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot listen on the loopback address");
    }
    port = ntohs(address.sin_port);
    return listener;
}

// The next connection to `listener`, or none when nobody connects within the patience.
Fd AcceptWithin(const Fd& listener) {
    // accept4 alone would block without limit if the other side failed to start, so poll waits for
    // a connection first.
    pollfd p{listener.get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kPatience.count())) <= 0) return Fd();
    return Fd(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

}  // namespace

const char* CallerLineName(CallerLine line) {
    switch (line) {
        case CallerLine::Socket: return "Socket";
        case CallerLine::Pty: return "Pty";
        case CallerLine::Pipes: return "Pipes";
        case CallerLine::Serial: return "Serial";
        case CallerLine::InheritedSocket: return "InheritedSocket";
        case CallerLine::ConnectBack: return "ConnectBack";
        case CallerLine::TelnetClient: return "TelnetClient";
    }
    // The switch has no default, so that a compiler can warn when a new CallerLine lacks its name;
    // this return is reached only by a value outside the enum.
    return "?";
}

// Eleven lines that are found by position, so their order must not change. With handle "7", 30
// minutes and colour, the second line is "7", the ninth "30" and the tenth "1".
std::string Door32SysFile(bool colour, const std::string& handle, int minutes,
                          const std::string& name) {
    const std::vector<std::string> lines = {
        "2", handle, "38400", "TEST BBS", "1", name, "JOHN", "10", std::to_string(minutes),
        colour ? "1" : "0", "1"};
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::string DoorSysFile(bool colour, int minutes, const std::string& name) {
    // Lines not set below are still written, as empty ones, so that the later values keep their
    // places. The indices count from 0: for 30 minutes, lines[17] holds "1800" seconds and
    // lines[18] holds "30".
    std::vector<std::string> lines(52);
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[2] = "8";
    lines[3] = "1";
    lines[4] = "N";
    lines[5] = "Y";
    lines[6] = "Y";
    lines[7] = "Y";
    lines[8] = "Y";
    lines[9] = name;
    lines[10] = "SOMEWHERE";
    lines[17] = std::to_string(minutes * 60);
    lines[18] = std::to_string(minutes);
    lines[19] = colour ? "GR" : "NG";
    lines[20] = "25";
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

namespace {

// Translates the door's CP437 bytes to UTF-8 for a screen that expects it. With homesOnClear, a
// form feed and "\x1b[2J" each become a clear followed by a cursor home; without it, bytes below
// 0x80 pass unchanged.
std::string Cp437TerminalInput(std::string_view bytes, bool homesOnClear) {
    static constexpr std::string_view kClear = "\x1b[2J";
    static constexpr std::string_view kHome = "\x1b[H";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto ch = static_cast<unsigned char>(bytes[i]);
        // Taken first, so the clear-screen branches below can match only when homesOnClear is set;
        // what else falls through is a byte of 0x80 or above.
        if (!homesOnClear && ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else if (ch == '\f') {
            out += kClear;
            out += kHome;
        } else if (bytes.substr(i, kClear.size()) == kClear) {
            out += kClear;
            out += kHome;
            // The loop's own increment skips the fourth byte: a sequence starting at 0 moves i to
            // 3, and the next pass looks at 4.
            i += kClear.size() - 1;
        } else if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else {
            // One CP437 byte is one character but may need several in UTF-8: 0xC4, a horizontal
            // line, becomes three.
            out += Cp437ToUtf8(bytes.substr(i, 1));
        }
    }
    return out;
}

}  // namespace

std::string AsAnsiBbsTerminal(std::string_view bytes) { return Cp437TerminalInput(bytes, true); }

std::string AsXtermWithPcFont(std::string_view bytes) { return Cp437TerminalInput(bytes, false); }

DoorRun::DoorRun(const ScratchDir& dir, const DoorRunOptions& options)
    : line(options.line), callerPace(options.callerBytesPerSecond) {
    // A write to a caller's line that the door has closed must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    const bool socketLine = line == CallerLine::InheritedSocket || line == CallerLine::ConnectBack ||
                            line == CallerLine::TelnetClient;

    ChildLaunch launch;
    launch.argv = options.runAs;
    launch.argv.push_back(ZEL_DOOR_BINARY);
    launch.argv.insert(launch.argv.end(), options.arguments.begin(), options.arguments.end());
    launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
    launch.env.insert(launch.env.end(), options.env.begin(), options.env.end());
    launch.cwd = dir.path().string();
    const std::string errorPath = (logs.path() / "stderr").string();
    Fd errors(open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    launch.stderrFd = errors.get();

    Fd doorIn, doorOut;  // our copies of the pipe ends handed to the door
    Fd doorSocket;       // our copy of the socket the door inherits
    Fd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    int port = 0;
    Fd listener;
    switch (line) {
        case CallerLine::Socket:
            socket = std::make_unique<SocketPair>(OpenSocketPair());
            launch.stdinFd = launch.stdoutFd = socket->door.get();
            callerWrite = callerRead = socket->test.get();
            break;
        case CallerLine::Pty:
            callerPty = std::make_unique<PtyPair>(OpenPty());
            callerFound = SettingsOf(callerPty->slave);
            launch.stdinFd = launch.stdoutFd = launch.controllingTty = callerPty->slave.get();
            callerWrite = callerRead = callerPty->master.get();
            break;
        case CallerLine::Pipes: {
            int toDoor[2], fromDoor[2];
            if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) {
                throw std::runtime_error("cannot open pipes");
            }
            doorIn.Reset(toDoor[0]);
            pipeToDoor.Reset(toDoor[1]);
            pipeFromDoor.Reset(fromDoor[0]);
            doorOut.Reset(fromDoor[1]);
            launch.stdinFd = doorIn.get();
            launch.stdoutFd = doorOut.get();
            callerWrite = pipeToDoor.get();
            callerRead = pipeFromDoor.get();
            break;
        }
        case CallerLine::Serial:
            callerPty = std::make_unique<PtyPair>(OpenPty());
            callerFound = SettingsOf(callerPty->slave);
            launch.env.push_back("ZELGARTH_COM1=" + callerPty->slaveName);
            callerWrite = callerRead = callerPty->master.get();
            break;
        case CallerLine::InheritedSocket:
            socket = std::make_unique<SocketPair>(OpenSocketPair());
            doorSocket.Reset(dup(socket->door.get()));  // a number above 2, kept across exec
            socket->door.Reset();
            callerWrite = callerRead = socket->test.get();
            break;
        case CallerLine::ConnectBack:
            listener = LoopbackListener(port);
            launch.argv.push_back("--connect");
            launch.argv.push_back("127.0.0.1:" + std::to_string(port));
            break;
        case CallerLine::TelnetClient: {
            listener = LoopbackListener(port);
            clientPty = std::make_unique<PtyPair>(OpenPty());
            ChildLaunch client;
            client.argv = {"/usr/bin/telnet", "127.0.0.1", std::to_string(port)};
            client.env = {"TERM=xterm"};
            client.stdinFd = client.stdoutFd = client.controllingTty = clientPty->slave.get();
            telnetClient = std::make_unique<Child>(client);
            clientPty->slave.Reset();
            doorSocket = AcceptWithin(listener);
            if (doorSocket.get() < 0) throw std::runtime_error("the telnet client did not connect");
            callerWrite = callerRead = clientPty->master.get();
            launch.argv.push_back("--telnet");
            break;
        }
    }
    if (doorSocket.get() >= 0) {
        fcntl(doorSocket.get(), F_SETFD, 0);
        if (options.socketOption) {
            launch.argv.push_back("--socket");
            launch.argv.push_back(std::to_string(doorSocket.get()));
        }
    }
    std::string dropFileName = options.dropFileName;
    std::string dropFile = options.dropFile;
    if (socketLine) {
        launch.stdinFd = launch.stdoutFd = devNull.get();
        const std::string handle = doorSocket.get() >= 0 ? std::to_string(doorSocket.get()) : "-1";
        if (dropFile.empty()) {
            dropFileName = "DOOR32.SYS";
            dropFile = Door32SysFile(options.colour, handle);
        }
    }
    dir.Write(dropFileName, dropFile.empty() ? DoorSysFile(options.colour) : dropFile);
    for (char& ch : dropFileName) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    launch.argv.push_back(dropFileName);
    if (line == CallerLine::Serial || options.sysopTerminal) {
        sysopPty = std::make_unique<PtyPair>(OpenPty());
        sysopFound = SettingsOf(sysopPty->slave);
        if (options.sysopPtyOwner >= 0 &&
            fchown(sysopPty->slave.get(), static_cast<uid_t>(options.sysopPtyOwner), static_cast<gid_t>(-1)) != 0) {
            throw std::runtime_error("cannot give the sysop's pty away");
        }
        sysop = std::make_unique<VtScreen>(25, 80, true);
        if (line == CallerLine::Serial) {
            launch.stdinFd = launch.stdoutFd = launch.controllingTty = sysopPty->slave.get();
        } else {
            launch.env.push_back("ZELGARTH_LOCAL=" + sysopPty->slaveName);
        }
    }

    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot open a pipe");
    wakeRead.Reset(wake[0]);
    wakeWrite.Reset(wake[1]);

    door = std::make_unique<Child>(launch);
    doorSocket.Reset();
    if (line == CallerLine::ConnectBack) {
        connection = AcceptWithin(listener);
        callerWrite = callerRead = connection.get();
        if (connection.get() < 0) callerEnded = true;
    }
    MakeNonBlocking(callerWrite);
    MakeNonBlocking(callerRead);
    if (sysopPty) MakeNonBlocking(sysopPty->master.get());
    // The door holds its ends now. The BBS's pty is let go of, so that the door's hang-up is
    // seen here; a serial device and the sysop's terminal stay open, as hardware would.
    if (socket) socket->door.Reset();
    if (line == CallerLine::Pty) callerPty->slave.Reset();
    pump = std::thread([this] { Pump(); });
}

// The pump must be joined before any member it uses is destroyed.
DoorRun::~DoorRun() {
    StopPump();
    door.reset();  // kills a door still running
}

// Sets the flag under the mutex, then wakes the pump, which could otherwise sleep in poll for up
// to a second before seeing it.
void DoorRun::StopPump() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    const char byte = 0;
    if (write(wakeWrite.get(), &byte, 1) < 0) {
        // The pipe is full: the pump is awake anyway.
    }
    if (pump.joinable()) pump.join();
}

void DoorRun::Pump() {
    // A slow caller takes a share of its pace every 20 ms, and nothing in between.
    constexpr auto kSlice = std::chrono::milliseconds(20);
    auto nextSlice = std::chrono::steady_clock::now();
    for (;;) {
        int callerFd, sysopFd;
        std::size_t callerMost = 65536;
        int timeout = 1000;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            if (hangUpAsked && !callerEnded) {
                if (socket) socket->test.Reset();
                if (callerPty) callerPty->master.Reset();
                if (clientPty) clientPty->master.Reset();
                connection.Reset();
                pipeToDoor.Reset();
                pipeFromDoor.Reset();
                callerWrite = callerRead = -1;
                callerEnded = true;
                changed.notify_all();
            }
            callerFd = callerEnded || !callerReading ? -1 : callerRead;
            sysopFd = sysopPty && !sysopEnded ? sysopPty->master.get() : -1;
            if (callerPace > 0 && callerFd >= 0) {
                const auto now = std::chrono::steady_clock::now();
                if (now < nextSlice) {
                    callerFd = -1;
                    timeout = static_cast<int>(
                        std::chrono::ceil<std::chrono::milliseconds>(nextSlice - now).count());
                } else {
                    callerMost = static_cast<std::size_t>(callerPace) * kSlice.count() / 1000;
                    timeout = static_cast<int>(kSlice.count());
                }
            }
        }
        pollfd fds[3] = {{wakeRead.get(), POLLIN, 0}, {callerFd, POLLIN, 0}, {sysopFd, POLLIN, 0}};
        if (poll(fds, 3, timeout) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            char sink[64];
            while (read(wakeRead.get(), sink, sizeof sink) > 0) {
            }
        }
        std::string callerGot, sysopGot;
        bool callerGone = false;
        if (callerFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            callerGone = !Drain(callerFd, callerGot, callerMost);
            if (callerPace > 0) nextSlice = std::chrono::steady_clock::now() + kSlice;
        }
        bool sysopGone = false;
        if (sysopFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            sysopGone = !Drain(sysopFd, sysopGot);
        }
        std::lock_guard<std::mutex> lock(mutex);
        fromDoor += callerGot;
        if (!callerGot.empty()) callerReadEnds.push_back(fromDoor.size());
        if (callerGone) callerEnded = true;
        if (!sysopGot.empty()) sysop->Feed(sysopGot);
        toSysop += sysopGot;
        if (sysopGone) sysopEnded = true;  // nothing more will come: stop polling it
        changed.notify_all();
    }
}

// The caller must hold the lock. The predicate runs with the mutex held, so it must not call
// methods such as CallerBytes that lock it again. At the deadline the result is the predicate's
// last value.
bool DoorRun::WaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                         std::chrono::milliseconds deadline) {
    return changed.wait_for(lock, deadline, done);
}

// While reading is off, the caller's side is not polled, so output piles up toward the door and
// the end of the line goes unnoticed. The wake makes the change take effect at once.
void DoorRun::CallerReading(bool reading) {
    std::lock_guard<std::mutex> lock(mutex);
    callerReading = reading;
    const char byte = 0;
    if (write(wakeWrite.get(), &byte, 1) < 0) {
        // Full: the pump wakes anyway.
    }
}

bool DoorRun::CallerTypes(std::string_view bytes) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(mutex);
        fd = callerEnded && hangUpAsked ? -1 : callerWrite;
    }
    // Written without the mutex: if the door stops reading until its own output is taken, the pump
    // must stay free to take it.
    return WriteEverything(fd, bytes);
}

bool DoorRun::CallerWaitFor(const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return WaitLocked(lock, [&] { return done(fromDoor); }, deadline);
}

// A match must begin at or after `from`. Passing the length of CallerBytes() taken before an
// action ignores earlier copies of the text: with 100, one at 40 does not count.
bool DoorRun::CallerReceives(std::string_view text, std::size_t from,
                             std::chrono::milliseconds deadline) {
    return CallerWaitFor(
        [&](const std::string& got) {
            return got.size() >= from && got.find(text, from) != std::string::npos;
        },
        deadline);
}

std::string DoorRun::CallerBytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return fromDoor;
}

std::vector<std::size_t> DoorRun::CallerReadEnds() {
    std::lock_guard<std::mutex> lock(mutex);
    return callerReadEnds;
}

void DoorRun::HangUpCaller() {
    std::unique_lock<std::mutex> lock(mutex);
    hangUpAsked = true;
    const char byte = 0;
    if (write(wakeWrite.get(), &byte, 1) < 0) {
        // Full: the pump wakes anyway.
    }
    // Returns once the pump has closed the caller's end, so the hang-up has really happened when
    // the test goes on.
    WaitLocked(lock, [&] { return callerWrite < 0; }, kPatience);
}

bool DoorRun::CallerLineEnds(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return WaitLocked(lock, [&] { return callerEnded; }, deadline);
}

bool DoorRun::SysopTypes(std::string_view bytes) {
    if (!sysopPty) return false;
    return WriteEverything(sysopPty->master.get(), bytes);
}

bool DoorRun::SysopWaitFor(const std::function<bool(const VtScreen&)>& done,
                           std::chrono::milliseconds deadline) {
    if (!sysop) return false;
    std::unique_lock<std::mutex> lock(mutex);
    return WaitLocked(lock, [&] { return done(*sysop); }, deadline);
}

// Both views are judged under one lock, so the bytes and the screen belong to the same moment.
bool DoorRun::BothWaitFor(const std::function<bool(const std::string&, const VtScreen&)>& done,
                          std::chrono::milliseconds deadline) {
    if (!sysop) return false;
    std::unique_lock<std::mutex> lock(mutex);
    return WaitLocked(lock, [&] { return done(fromDoor, *sysop); }, deadline);
}

// Looks at the screen as it stands, row by row, so text that wraps onto a second row is not found.
bool DoorRun::SysopSees(std::string_view text, std::chrono::milliseconds deadline) {
    return SysopWaitFor(
        [&](const VtScreen& screen) {
            for (int row = 1; row <= 25; ++row) {
                if (screen.RowText(row).find(text) != std::string::npos) return true;
            }
            return false;
        },
        deadline);
}

std::string DoorRun::SysopRow(int row) {
    if (!sysop) return "";
    std::lock_guard<std::mutex> lock(mutex);
    return sysop->RowText(row);
}

// Searches everything the sysop's terminal was ever sent, escape sequences included, so text since
// erased from the screen still counts.
bool DoorRun::SysopReceives(std::string_view text, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return WaitLocked(lock, [&] { return toSysop.find(text) != std::string::npos; }, deadline);
}

std::string DoorRun::SysopBytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return toSysop;
}

std::string DoorRun::SysopScreenText() {
    if (!sysop) return "";
    std::lock_guard<std::mutex> lock(mutex);
    std::string all;
    for (int row = 1; row <= 25; ++row) all += sysop->RowText(row) + "\n";
    return all;
}

void DoorRun::Signal(int sig) { kill(door->pid(), sig); }

long DoorRun::StatusKb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(door->pid()) + "/status");
    for (std::string text; std::getline(status, text);) {
        // The colon makes the name match in full. From "VmRSS:   5120 kB" stol skips the blanks,
        // stops before the unit and gives 5120. A field that is absent, or a process already gone,
        // gives -1.
        if (text.rfind(field + ":", 0) == 0) return std::stol(text.substr(field.size() + 1));
    }
    return -1;
}

std::string DoorRun::StandardError() const {
    std::ifstream file(logs.path() / "stderr", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Goes by name because on a Pty line the constructor closes our slave end. Lines without a
// caller's pty, the telnet client's included, give nothing.
std::optional<termios> DoorRun::CallerPtySettings() const {
    if (!callerPty) return std::nullopt;
    return SettingsOf(callerPty->slaveName);
}

std::optional<termios> DoorRun::SysopPtySettings() const {
    if (!sysopPty) return std::nullopt;
    return SettingsOf(sysopPty->slaveName);
}

}  // namespace zel::test
