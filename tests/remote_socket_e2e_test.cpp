// Caller's lines the door cannot use, and one that never ends: a --socket descriptor that is no
// connected socket and a --connect the host does not answer end the visit at once with their
// reason on the sysop's console, and a serial device that is never dry (/dev/zero) costs the
// processor what an idle door does. Real processes; the sysop's terminal is a pty.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fcntl.h>
#include <string>
#include <thread>

#include "tests/support/doorrun.h"
#include "tests/support/process.h"
#include "tests/support/vtscreen.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// A loopback port that nothing listens on (it was free a moment ago).
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(UnusableLine, EndsTheVisitWithItsReasonForTheSysop) {
    const int port = FreePort();
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string reason;
    } rows[] = {
        {"socket not open", {"--socket", "77"}, "zelgarth: socket 77: no such open descriptor"},
        {"socket that is a file", {"--socket", "0"}, "zelgarth: socket 0: not a socket"},
        {"nobody listening", {"--connect", "127.0.0.1:" + std::to_string(port)},
         "zelgarth: connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        CopyDemo(dir);
        dir.Write("DOOR32.SYS", Door32SysFile(true, "-1"));
        PtyPair sysop = OpenPty();
        ScratchDir logs;
        Fd errors(::open((logs.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
        ChildLaunch launch;
        launch.argv = {ZEL_DOOR_BINARY};
        launch.argv.insert(launch.argv.end(), row.arguments.begin(), row.arguments.end());
        launch.argv.push_back("door32.sys");
        launch.env = {"TERM=xterm", "ZELGARTH_LOCAL=" + sysop.slaveName};
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = devNull.get();
        launch.stderrFd = errors.get();
        Child door(launch);
        std::string seen;
        EXPECT_TRUE(sysop.master.ReadUntilContains(seen, row.reason, 20s)) << Printable(seen);
        EXPECT_EQ(door.Wait(20s), 0);
        EXPECT_EQ(logs.Read("stderr"), "") << "nothing on standard error";
    }
}

TEST(EndlessSerialInput, CostsWhatAnIdleDoorCosts) {
    ScratchDir dir;
    CopyDemo(dir);
    dir.Write("DOOR.SYS", DoorSysFile(true));
    PtyPair sysop = OpenPty();
    ChildLaunch launch;
    launch.argv = {ZEL_DOOR_BINARY, "door.sys"};
    launch.env = {"TERM=xterm", "ZELGARTH_COM1=/dev/zero"};
    launch.cwd = dir.path().string();
    launch.stdinFd = launch.stdoutFd = launch.controllingTty = sysop.slave.get();
    Child door(launch);
    std::string seen;
    ASSERT_TRUE(sysop.master.ReadUntilContains(seen, "to return to BBS.", 20s)) << Printable(seen);

    // Taken without end, a line that is never dry keeps a processor busy the whole time; held
    // to the port's speed it costs a small part of it. The bound is far from both.
    const double before = door.CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::string more;
    sysop.master.ReadUntil(more, [](const std::string&) { return false; }, 3s);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(door.CpuSeconds() - before, wall / 4);
    EXPECT_TRUE(door.Running());

    ::kill(door.pid(), SIGTERM);
    EXPECT_EQ(door.Wait(20s), 0);
}

}  // namespace
}  // namespace zel::test
