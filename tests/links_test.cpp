// The link drivers over real descriptors: socket pairs, pipes and pseudo-terminals stand in for
// the caller's connection (resident driver) and for a modem line (built-in driver).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/linux/link_stream.h"
#include "platform/linux/link_serial.h"
#include "platform/linux/line_inbound.h"
#include "platform/linux/links.h"

namespace zel {
namespace {

// Waits (in poll, never spinning) until `fd` is readable or has hung up; false after 5 s.
bool WaitReadable(int fd, int milliseconds = 5000) {
    pollfd poller{fd, POLLIN, 0};
    return ::poll(&poller, 1, milliseconds) > 0;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        ASSERT_GT(put, 0);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Reads exactly `count` bytes from the peer's side, waiting for each piece.
std::string ReadExactly(int fd, std::size_t count) {
    std::string got;
    char buffer[4096];
    while (got.size() < count && WaitReadable(fd)) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Everything the link has received until nothing more is waiting, waiting in poll for the
// first byte.
// Reads as the door does: when nothing waits it waits for the line, and every wait of the
// door begins with a Flush, after which the link looks at the line afresh.
std::string DrainLink(Link& link, std::size_t expected) {
    std::string got;
    while (got.size() < expected) {
        if (!link.CharWaiting()) {
            link.Flush();
            if (!WaitReadable(link.PollHandle())) break;
            if (!link.CharWaiting()) break;
        }
        got += static_cast<char>(link.ReadChar());
    }
    return got;
}

struct Descriptors {
    int a = -1, b = -1;
    ~Descriptors() { CloseBoth(); }
    void CloseA() { if (a >= 0) ::close(a); a = -1; }
    void CloseB() { if (b >= 0) ::close(b); b = -1; }
    void CloseBoth() { CloseA(); CloseB(); }
};

// a: the door's end, b: the caller's end.
void MakeSocketPair(Descriptors& d) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    d.a = sv[0];
    d.b = sv[1];
}

// a: the slave (the door's end), b: the master (the BBS's end). Starts cooked, with echo.
void MakePty(Descriptors& d, std::string* slaveName = nullptr) {
    d.b = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(d.b, 0);
    ASSERT_EQ(::grantpt(d.b), 0);
    ASSERT_EQ(::unlockpt(d.b), 0);
    const char* name = ::ptsname(d.b);
    ASSERT_NE(name, nullptr);
    if (slaveName) *slaveName = name;
    d.a = ::open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(d.a, 0);
}

termios TermiosOf(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

TEST(StreamLink, CarriesBytesBothWaysUnchanged) {
    Descriptors d;
    MakeSocketPair(d);
    StreamLink link(d.a, d.a);
    EXPECT_EQ(link.PollHandle(), d.a);
    EXPECT_EQ(link.CharWaiting(), 0);
    EXPECT_EQ(link.ReadChar(), 0);

    // Bytes that are no key sequence pass as they are, ESC and NUL included.
    const std::string inbound("hello\r\0\xff\x1bx", 10);
    WriteAll(d.b, inbound);
    link.Flush();  // as the door does before it waits
    ASSERT_TRUE(WaitReadable(d.a));
    EXPECT_EQ(link.CharWaiting(), 256);
    std::string got;
    while (link.CharWaiting()) {
        const std::int16_t ch = link.ReadChar();
        ASSERT_GE(ch, 0);
        ASSERT_LE(ch, 255);
        got += static_cast<char>(ch);
    }
    EXPECT_EQ(got, inbound);

    const std::string outbound("\x1b[2J\r\nZ\xb0\0", 9);
    link.Send(outbound);
    link.Send("");
    link.Flush();
    EXPECT_EQ(ReadExactly(d.b, outbound.size()), outbound);
    EXPECT_EQ(link.CarrierLost(), 0);
}

TEST(StreamLink, OutputIsQueuedUntilFlushAndAPurgeDropsTheQueue) {
    Descriptors d;
    MakeSocketPair(d);
    StreamLink link(d.a, d.a);
    EXPECT_EQ(link.Offer("held"), 4u);
    EXPECT_FALSE(WaitReadable(d.b, 50)) << "a small send waits for the door's next look";
    EXPECT_EQ(link.OutputPending(), 4u);
    link.Flush();
    EXPECT_EQ(ReadExactly(d.b, 4), "held");

    // What the line has not taken yet never reaches the caller after a purge; what follows it
    // arrives whole.
    link.Offer("dropped by the purge");
    link.PurgeOutput();
    EXPECT_EQ(link.OutputPending(), 0u);
    link.Offer("after");
    link.Flush();
    EXPECT_EQ(ReadExactly(d.b, 5), "after");

    // The queue is bounded: an offer takes what fits and no more, and never waits.
    const std::string big(40000, 'x');
    const std::size_t taken = link.Offer(big);
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, big.size());
    EXPECT_EQ(link.Offer(big), 0u) << "full until the line takes some";

    Descriptors e;
    MakeSocketPair(e);
    {
        StreamLink closing(e.a, e.a);
        closing.Offer("bye");
        closing.Close();
    }
    EXPECT_EQ(ReadExactly(e.b, 3), "bye");
    // The window that paces the line keeps nothing back at the close, when there is nothing
    // left to purge: the caller reads what was still queued behind a full window.
    Descriptors g;
    MakeSocketPair(g);
    {
        StreamLink closing(g.a, g.a);
        const std::string screen(1000, 's');
        EXPECT_EQ(closing.Offer(screen), screen.size());
        closing.Flush();  // the first window's worth goes, and the caller has not read it yet
        EXPECT_EQ(closing.Offer("\x1b[0m"), 4u);
        closing.Close();
    }
    EXPECT_EQ(ReadExactly(g.b, 1004), std::string(1000, 's') + "\x1b[0m");
    Descriptors f;
    MakeSocketPair(f);
    StreamLink hangingUp(f.a, f.a);
    hangingUp.Offer("last words");
    hangingUp.SetDtr(0);
    EXPECT_EQ(ReadExactly(f.b, 10), "last words");
    EXPECT_EQ(hangingUp.Offer("more"), 4u) << "a line that is gone takes everything, and drops it";
}

// A caller who stops reading fills the kernel's small window and the queue; from then on the
// driver takes nothing, and neither an offer nor a flush ever waits. What the caller can still
// read is the kernel's part only: a window of a few KB at most.
// With all of the queue handed to the kernel, a line of known pace says how soon the caller
// should have the rest: a wait for the caller looks again about then, not a millisecond on.
TEST(StreamLink, WhatOnlyTheKernelHoldsIsDueAtTheLinesPace) {
    Descriptors d;
    MakeSocketPair(d);
    StreamLink link(d.a, d.a);
    EXPECT_EQ(link.MicrosecondsToRoom(), 0u) << "nothing on its way";
    link.Offer(std::string(200, 'a'));
    link.Flush();
    ASSERT_EQ(ReadExactly(d.b, 200), std::string(200, 'a'));
    // The next write finds the line empty: its pace is known from then on.
    link.Offer(std::string(200, 'b'));
    link.Flush();
    ASSERT_GT(link.OutputPending(), 0u) << "the kernel holds it, the queue nothing";
    EXPECT_GT(link.MicrosecondsToRoom(), 0u);
    ASSERT_EQ(ReadExactly(d.b, 200), std::string(200, 'b'));
    EXPECT_EQ(link.OutputPending(), 0u);
    EXPECT_EQ(link.MicrosecondsToRoom(), 0u);
}

TEST(StreamLink, ACallerWhoStopsReadingNeverHoldsTheDoor) {
    struct Row {
        const char* what;
        std::function<void(Descriptors&)> make;
    } rows[] = {
        {"socket", [](Descriptors& d) { MakeSocketPair(d); }},
        {"pty", [](Descriptors& d) { MakePty(d); }},
        {"pipe",
         [](Descriptors& d) {
             int p[2];
             ASSERT_EQ(::pipe(p), 0);
             d.a = p[1];
             d.b = p[0];
         }},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        Descriptors d;
        row.make(d);
        StreamLink link(d.a, d.a);
        const std::string chunk(1000, 'y');
        std::size_t taken = 0;
        for (int round = 0; round < 200; ++round) {
            taken += link.Offer(chunk);
            link.Flush();
        }
        EXPECT_LT(taken, 200u * chunk.size()) << "the line stopped taking";
        EXPECT_GT(link.OutputPending(), 0u);
        EXPECT_EQ(link.CarrierLost(), 0);
    }
}

TEST(StreamLink, PeerClosingIsCarrierLossAfterItsLastBytes) {
    struct Row {
        const char* what;
        std::function<void(Descriptors&)> make;
        bool keepsLastBytes;
    } rows[] = {
        {"socket", [](Descriptors& d) { MakeSocketPair(d); }, true},
        {"pipe",
         [](Descriptors& d) {
             int p[2];
             ASSERT_EQ(::pipe(p), 0);
             d.a = p[0];
             d.b = p[1];
         },
         true},
        // A pty's pending input goes with the hang-up; the slave then reads EIO.
        {"pty", [](Descriptors& d) { MakePty(d); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Descriptors d;
        row.make(d);
        const int devNull = ::open("/dev/null", O_WRONLY);
        StreamLink link(d.a, devNull);
        // While the line is there its handle wakes a wait for whatever happens on it.
        EXPECT_TRUE(link.HandleWakesForAll());
        WriteAll(d.b, "bye");
        d.CloseB();
        ASSERT_TRUE(WaitReadable(d.a));
        EXPECT_EQ(link.CarrierLost(), 128);
        if (row.keepsLastBytes) {
            EXPECT_EQ(link.CharWaiting(), 256);
            EXPECT_EQ(DrainLink(link, 3), "bye");
        }
        EXPECT_EQ(link.CharWaiting(), 0);
        EXPECT_EQ(link.CarrierLost(), 128);
        // A hung-up descriptor is readable for ever: waits must no longer watch it, or an
        // unwatched carrier would make every wait return at once. With no handle to wake
        // them, they look at the line every tick instead.
        EXPECT_EQ(link.PollHandle(), -1);
        EXPECT_FALSE(link.HandleWakesForAll());
        link.Close();
        ::close(devNull);
    }
}

TEST(StreamLink, ReadingTheEndIsCarrierLossToo) {
    // A socket peer that closes without a hang-up event seen first: the read of 0 tells.
    Descriptors d;
    MakeSocketPair(d);
    StreamLink link(d.a, d.a);
    d.CloseB();
    ASSERT_TRUE(WaitReadable(d.a));
    EXPECT_EQ(link.CharWaiting(), 0);
    EXPECT_EQ(link.CarrierLost(), 128);
}

TEST(StreamLink, AFailedWriteIsCarrierLossNotADeadProcess) {
    // In a child whose SIGPIPE is at its default, as before the platform has set anything up.
    auto child = [](bool socket) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGPIPE, SIG_DFL);
            int fds[2];
            if (socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0 : ::pipe(fds) != 0) {
                ::_exit(2);
            }
            const int door = socket ? fds[0] : fds[1];
            ::close(socket ? fds[1] : fds[0]);
            StreamLink link(door, door);
            link.Send("lost in the void");
            link.Send("and again");
            ::_exit(link.CarrierLost() == 128 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    };
    for (bool socket : {false, true}) {
        const int status = child(socket);
        EXPECT_TRUE(WIFEXITED(status)) << (socket ? "socket" : "pipe") << " killed by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}

TEST(StreamLink, DtrLowEndsTheConnection) {
    {
        Descriptors d;
        MakeSocketPair(d);
        StreamLink link(d.a, d.a);
        link.SetDtr(0);
        char ch;
        ASSERT_TRUE(WaitReadable(d.b));
        EXPECT_EQ(::read(d.b, &ch, 1), 0) << "the caller's side reads the end";
        EXPECT_EQ(link.CarrierLost(), 128);
        link.SetDtr(1);
        EXPECT_EQ(link.CarrierLost(), 128);
        link.Send("after the hang-up");
    }
    {
        Descriptors d;
        MakePty(d);
        StreamLink link(d.a, d.a);
        link.SetDtr(0);
        EXPECT_EQ(link.CarrierLost(), 128);
        char ch;
        ASSERT_TRUE(WaitReadable(d.b));
        EXPECT_LE(::read(d.b, &ch, 1), 0) << "the BBS's side sees the hang-up";
        link.SetDtr(1);
        link.Close();
    }
}

TEST(StreamLink, PutsATerminalInRawModeAndBack) {
    Descriptors d;
    MakePty(d);
    const termios found = TermiosOf(d.a);
    ASSERT_TRUE(found.c_lflag & ECHO) << "a new pty starts cooked with echo";
    ASSERT_TRUE(found.c_lflag & ICANON);
    {
        StreamLink link(d.a, d.a);
        const termios raw = TermiosOf(d.a);
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON));
        EXPECT_FALSE(raw.c_oflag & OPOST);
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

        WriteAll(d.b, "a\r");
        ASSERT_TRUE(WaitReadable(d.a));
        EXPECT_EQ(DrainLink(link, 2), "a\r") << "CR stays CR";
        // No echo came back: the first byte the BBS's side sees is the door's own.
        link.Send("Z\n");
        link.Flush();
        EXPECT_EQ(ReadExactly(d.b, 2), "Z\n") << "no echo, and LF is not turned into CR LF";

        WriteAll(d.b, "typed ahead");
        ASSERT_TRUE(WaitReadable(d.a));
        link.PurgeInput();
        EXPECT_EQ(link.CharWaiting(), 0);
        link.PurgeOutput();
        EXPECT_EQ(link.CarrierLost(), 0);
        link.Close();
        const termios back = TermiosOf(d.a);
        EXPECT_EQ(back.c_lflag, found.c_lflag);
        EXPECT_EQ(back.c_iflag, found.c_iflag);
        EXPECT_EQ(back.c_oflag, found.c_oflag);
        StreamLink again(d.a, d.a);  // raw again; the destructor alone must restore
    }
    const termios back = TermiosOf(d.a);
    EXPECT_EQ(back.c_lflag, found.c_lflag);
    EXPECT_EQ(back.c_iflag, found.c_iflag);
}

TEST(StreamLink, PurgeInputDropsBufferedAndPendingBytes) {
    Descriptors d;
    MakeSocketPair(d);
    StreamLink link(d.a, d.a);
    WriteAll(d.b, "abc");
    ASSERT_TRUE(WaitReadable(d.a));
    link.Flush();
    ASSERT_EQ(link.CharWaiting(), 256);  // now in the read-ahead
    WriteAll(d.b, "def");                // and these still in the socket
    link.PurgeInput();
    EXPECT_EQ(link.CharWaiting(), 0);
    WriteAll(d.b, "g");
    EXPECT_EQ(DrainLink(link, 1), "g");
    EXPECT_EQ(link.CarrierLost(), 0);
}

TEST(StreamLink, AFloodIsReadInBoundedMemory) {
    Descriptors d;
    MakeSocketPair(d);
    constexpr std::size_t kTotal = 10 * 1024 * 1024;
    const pid_t caller = ::fork();
    if (caller == 0) {
        ::close(d.a);
        std::string chunk(65536, '\0');
        for (std::size_t sent = 0; sent < kTotal; sent += chunk.size()) {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                chunk[i] = static_cast<char>((sent + i) % 251);
            }
            std::string_view rest = chunk;
            while (!rest.empty()) {
                const ssize_t put = ::write(d.b, rest.data(), rest.size());
                if (put <= 0) ::_exit(1);
                rest.remove_prefix(static_cast<std::size_t>(put));
            }
        }
        ::_exit(0);
    }
    d.CloseB();
    StreamLink link(d.a, d.a);
    std::size_t received = 0, wrong = 0, mostBuffered = 0;
    for (;;) {
        if (!link.CharWaiting()) {
            link.Flush();
            WaitReadable(d.a);
            if (!link.CharWaiting() && link.CarrierLost()) break;
            continue;
        }
        mostBuffered = std::max(mostBuffered, link.Buffered());
        if (link.ReadChar() != static_cast<std::int16_t>(received % 251)) ++wrong;
        ++received;
    }
    int status = 0;
    ::waitpid(caller, &status, 0);
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(wrong, 0u);
    EXPECT_LE(mostBuffered, InboundLine::kCapacity);
}

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : name(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable() { ::unsetenv(name); }

private:
    const char* name;
};

TEST(LinkDrivers, TheResidentDriverAnswersUnlessTheSysopNamedADevice) {
    LinuxLinkDrivers drivers(::open("/dev/null", O_RDONLY), ::open("/dev/null", O_WRONLY));
    ::unsetenv("ZELGARTH_COM1");
    ::unsetenv("ZELGARTH_COM8");
    EXPECT_NE(drivers.OpenFossil(0), nullptr);
    EXPECT_NE(drivers.OpenFossil(7), nullptr);
    EnvironmentVariable com8("ZELGARTH_COM8", "/dev/ttyS7");
    EXPECT_NE(drivers.OpenFossil(0), nullptr);
    EXPECT_EQ(drivers.OpenFossil(7), nullptr) << "COM8 is the sysop's device";
}

TEST(SerialLink, DrivesAPseudoTerminalNamedByTheSysop) {
    Descriptors d;
    std::string slave;
    MakePty(d, &slave);
    d.CloseA();  // the driver opens the device itself
    EnvironmentVariable com1("ZELGARTH_COM1", slave);
    LinuxLinkDrivers drivers(-1, -1);
    EXPECT_EQ(drivers.OpenFossil(0), nullptr);
    auto link = drivers.OpenUart(1, 0, 0);
    ASSERT_NE(link, nullptr);
    ASSERT_GE(link->PollHandle(), 0);
    const termios raw = TermiosOf(link->PollHandle());
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON));
    EXPECT_FALSE(raw.c_cflag & HUPCL);

    EXPECT_EQ(link->CarrierLost(), 0) << "a pty has no carrier line: counted as up";
    link->SetDtr(0);
    link->SetDtr(1);
    EXPECT_EQ(link->CarrierLost(), 0);

    WriteAll(d.b, "hi\r");
    EXPECT_EQ(DrainLink(*link, 3), "hi\r");
    EXPECT_EQ(link->CharWaiting(), 0);
    EXPECT_EQ(link->ReadChar(), 0);
    link->Send("ok\n");
    EXPECT_EQ(ReadExactly(d.b, 3), "ok\n") << "no echo of hi, no CR added";

    WriteAll(d.b, "noise");
    ASSERT_TRUE(WaitReadable(link->PollHandle()));
    ASSERT_EQ(link->CharWaiting(), 1);
    link->PurgeInput();
    EXPECT_EQ(link->CharWaiting(), 0);

    d.CloseB();  // the modem line goes
    EXPECT_EQ(link->CarrierLost(), 1);
    link->Send("into a dead line");  // given up at once
    link->Close();
}

TEST(SerialLink, SetsTheFlowControlAskedFor) {
    struct Row {
        int flow;
        bool software, hardware;
    } rows[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Row& row : rows) {
        Descriptors d;
        std::string slave;
        MakePty(d, &slave);
        SerialLink link(slave, row.flow);
        const termios t = TermiosOf(link.PollHandle());
        EXPECT_EQ((t.c_iflag & IXON) != 0, row.software) << row.flow;
        EXPECT_EQ((t.c_iflag & IXOFF) != 0, row.software) << row.flow;
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, row.hardware) << row.flow;
        link.Close();
        const termios back = TermiosOf(d.a);
        EXPECT_TRUE(back.c_lflag & ECHO) << "settings found are put back";
        EXPECT_FALSE(back.c_cflag & HUPCL) << "closing keeps the line up";
    }
}

TEST(SerialLink, AMissingDeviceIsALostCarrier) {
    for (const char* device : {"/nonexistent/ttyS9", ""}) {
        SerialLink link(device, 0);
        EXPECT_EQ(link.CarrierLost(), 1) << device;
        EXPECT_EQ(link.CharWaiting(), 0);
        EXPECT_EQ(link.ReadChar(), 0);
        EXPECT_EQ(link.PollHandle(), -1);
        link.Send("nobody there");
        link.SetDtr(0);
        link.PurgeInput();
        link.Close();
    }
    ::unsetenv("ZELGARTH_COM5");
    EXPECT_EQ(LinuxLinkDrivers(-1, -1).OpenUart(5, 0, 0)->CarrierLost(), 1);
}

LineSettings SocketLine(int fd) {
    LineSettings settings;
    settings.method = LineSettings::Method::Socket;
    settings.socketFd = fd;
    return settings;
}

LineSettings ConnectLine(const std::string& host, int port) {
    LineSettings settings;
    settings.method = LineSettings::Method::ConnectBack;
    settings.connectHost = host;
    settings.connectPort = port;
    return settings;
}

// A TCP listener on the loopback address, as a host opens one for the door to connect to.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Listener() { if (fd >= 0) ::close(fd); }
    int Accept() const {
        if (!WaitReadable(fd)) return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// Bytes both ways over an opened caller's line, `peer` being the caller's end.
void ExpectAWorkingLine(Link& link, int peer, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(link.CarrierLost(), 0);
    link.Send("welcome\r\n");
    link.Flush();
    EXPECT_EQ(ReadExactly(peer, 9), "welcome\r\n");
    WriteAll(peer, "y\r");
    EXPECT_EQ(DrainLink(link, 2), "y\r");
}

TEST(LinkDrivers, AnInheritedSocketIsTheCallersLineForEveryDriver) {
    Descriptors d;
    MakeSocketPair(d);
    ::setenv("ZELGARTH_COM1", "/dev/null", 1);  // the socket named on the command line wins
    LinuxLinkDrivers drivers(SocketLine(d.a));
    auto resident = drivers.OpenFossil(0);
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(drivers.problem(), "");
    ExpectAWorkingLine(*resident, d.b, "resident driver");
    EXPECT_TRUE(::fcntl(d.a, F_GETFD) & FD_CLOEXEC) << "a shell the door starts must not get it";
    auto builtIn = drivers.OpenUart(1, 0, 0);
    ExpectAWorkingLine(*builtIn, d.b, "built-in driver");
    ::unsetenv("ZELGARTH_COM1");
}

TEST(LinkDrivers, ADescriptorThatIsNoCallersSocketIsALostCarrierWithItsReason) {
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Listener listening;
    int closed = ::open("/dev/null", O_RDONLY);
    ::close(closed);
    struct Row {
        int fd;
        std::string reason;
    } rows[] = {
        {closed, "no such open descriptor"},
        {-1, "no such open descriptor"},
        {file, "not a socket"},
        {pipeEnds[0], "not a socket"},
        {datagram, "not a stream socket"},
        {listening.fd, "not connected to a caller"},
    };
    for (const Row& row : rows) {
        LinuxLinkDrivers drivers(SocketLine(row.fd));
        auto link = drivers.OpenFossil(0);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(drivers.problem(), "socket " + std::to_string(row.fd) + ": " + row.reason);
        EXPECT_NE(link->CarrierLost(), 0) << row.reason;
        EXPECT_EQ(link->CharWaiting(), 0);
        EXPECT_EQ(link->PollHandle(), -1);
        link->Send("nobody there");
        link->Flush();
        link->Close();
    }
    for (int fd : {file, pipeEnds[0], pipeEnds[1], datagram}) ::close(fd);
}

TEST(LinkDrivers, ConnectsBackToTheHostsListener) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Listener listener;
        LinuxLinkDrivers drivers(ConnectLine(host, listener.port));
        auto link = drivers.OpenFossil(3);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(drivers.problem(), "") << host;
        const int caller = listener.Accept();
        ASSERT_GE(caller, 0);
        ExpectAWorkingLine(*link, caller, host);
        EXPECT_TRUE(::fcntl(link->PollHandle(), F_GETFD) & FD_CLOEXEC);
        link->SetDtr(0);
        char ch;
        EXPECT_EQ(::read(caller, &ch, 1), 0) << "the host sees the door hang up";
        ::close(caller);
    }
}

TEST(LinkDrivers, AConnectionBackThatFailsIsALostCarrierWithItsReason) {
    int freePort;
    {
        Listener gone;
        freePort = gone.port;
    }
    struct Row {
        std::string host;
        int port;
        std::string reason;
    } rows[] = {
        {"127.0.0.1", freePort, "Connection refused"},
        {"127.0.0.1", 0, "no such address"},
        {"127.0.0.1", 65536, "no such address"},
        {"", 4000, "no such address"},
    };
    for (const Row& row : rows) {
        LinuxLinkDrivers drivers(ConnectLine(row.host, row.port));
        auto link = drivers.OpenFossil(0);
        EXPECT_EQ(drivers.problem(),
                  "connect to " + row.host + ":" + std::to_string(row.port) + ": " + row.reason);
        EXPECT_NE(link->CarrierLost(), 0);
        EXPECT_EQ(link->PollHandle(), -1);
    }
}

TEST(StreamLink, SpeaksTelnetWhenAskedTo) {
    Descriptors d;
    MakeSocketPair(d);
    LineSettings settings;
    settings.telnet = true;
    StreamLink link(d.a, d.a, settings);
    link.Flush();
    EXPECT_EQ(ReadExactly(d.b, 6), "\xff\xfb\x01\xff\xfb\x03") << "WILL ECHO, WILL SGA first";

    // The client agrees, offers its window size, and types a headline with a 255 in it.
    WriteAll(d.b, "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f" "Big\xff\xff news\r\n");
    EXPECT_EQ(DrainLink(link, 10), "Big\xff news\r");
    link.Send("\xb2\xff!");
    link.Flush();
    EXPECT_EQ(ReadExactly(d.b, 7), "\xff\xfe\x1f\xb2\xff\xff!") << "DONT NAWS, then 255 doubled";
}

TEST(StreamLink, SpeaksUtf8WhenAskedTo) {
    Descriptors d;
    MakeSocketPair(d);
    LineSettings settings;
    settings.utf8 = true;
    settings.utf8Keys = true;
    StreamLink link(d.a, d.a, settings);
    link.Send("\x1b[1m\xc9\xcd\xbb\r\n");
    link.Flush();
    EXPECT_EQ(ReadExactly(d.b, 15), "\x1b[1m╔═╗\r\n");
    WriteAll(d.b, "caf\xc3\xa9\xe2\x82\xac!");
    EXPECT_EQ(DrainLink(link, 5), "caf\x82!");
}

TEST(StreamLink, TerminalKeysAreFoldedAndALoneEscapeStaysAKey) {
    Descriptors d;
    MakeSocketPair(d);
    StreamLink link(d.a, d.a);
    WriteAll(d.b, "\x1b[A\x1bOPa");
    EXPECT_EQ(DrainLink(link, 1), "a");
    WriteAll(d.b, "\x1b");
    EXPECT_EQ(DrainLink(link, 1), "\x1b");
    EXPECT_EQ(link.CharWaiting(), 0) << "one ESC, one key";
}

TEST(SerialLink, ADeviceThatNeverRunsDryIsTakenNoFasterThanACallerTypes) {
    const auto start = std::chrono::steady_clock::now();
    SerialLink link("/dev/zero", 0);
    ASSERT_EQ(link.CarrierLost(), 0);
    std::size_t taken = 0;
    while (link.CharWaiting() && taken < 1'000'000) {
        link.ReadChar();
        ++taken;
    }
    // Beyond the first burst, 128 bytes a second.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(taken, InboundLine::kCapacity + static_cast<std::size_t>(128 * seconds) + 2);
    link.Close();
}

}  // namespace
}  // namespace zel
