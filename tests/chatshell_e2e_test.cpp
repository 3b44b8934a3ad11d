// The sysop's chat and shell through the real door: the binary runs with a caller on one end
// of a socket pair (its standard input and output) and the sysop's terminal on a pty named by
// ZELGARTH_LOCAL; the test types the sysop's keys on the pty master and the caller's on the
// socket, and reads what each side receives.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Printable;

constexpr auto kPatience = 15s;

// A DORINFO drop file for a caller with colour on COM1 and an hour left.
const char* const kDropFile =
    "ZELGARTH BBS\r\nSYSOP\r\nONE\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nANN\r\nCALLER\r\n"
    "SOMEWHERE\r\n1\r\n10\r\n60\r\n";

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0) << "write failed";
        done += static_cast<std::size_t>(n);
    }
}

// One door process with its two ends: the caller's socket and the sysop's pty master. Both
// are drained together, so that the door never blocks on a full pty while the test waits for
// the caller's side.
class DoorUnderTest {
public:
    explicit DoorUnderTest(const test::ScratchDir& dir, const std::string& shell = "/bin/sh") {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        caller = pair[0];
        const int doorSide = pair[1];

        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const std::string slavePath = ptsname(master);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &size);
        // Held open here too, so the pty stays up while the door opens and closes it.
        slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);

        pid = fork();
        if (pid == 0) {
            setsid();  // away from whatever terminal runs the tests
            dup2(doorSide, 0);
            dup2(doorSide, 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            // Something a host left open, which the sysop's shell must not get.
            dup2(null, 9);
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            setenv("ZELGARTH_LOCAL", slavePath.c_str(), 1);
            setenv("SHELL", shell.c_str(), 1);
            setenv("PS1", "zelshell$ ", 1);
            setenv("TERM", "xterm", 1);
            unsetenv("ZELGARTH_COM1");
            execl(ZEL_DOOR_BINARY, ZEL_DOOR_BINARY, "dorinfo1.def", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(doorSide);
    }

    ~DoorUnderTest() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {caller, master, slave}) {
            if (fd >= 0) close(fd);
        }
    }

    bool Started() const { return pid > 0 && caller >= 0 && master >= 0 && slave >= 0; }

    // Waits until `text` has arrived on the caller's side (or the sysop's); false on timeout.
    bool CallerReceives(const std::string& text) { return WaitFor(fromDoor, text); }
    bool SysopSees(const std::string& text) { return WaitFor(onPty, text); }

    void CallerTypes(const std::string& text) { WriteAll(caller, text); }
    void Signal(int sig) const { kill(pid, sig); }
    void SysopTypes(const std::string& text) { WriteAll(master, text); }
    void HangUpCaller() {
        close(caller);
        caller = -1;
    }

    // The exit status, or -1 when the door has not ended in time.
    int ExitStatus() {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            Drain(50);
        }
        return -1;
    }

    std::string fromDoor;  // every byte the caller received
    std::string onPty;     // every byte painted on the sysop's terminal

private:
    bool WaitFor(const std::string& buffer, const std::string& text) {
        const auto deadline = Clock::now() + kPatience;
        while (buffer.find(text) == std::string::npos) {
            if (Clock::now() >= deadline) return false;
            Drain(50);
        }
        return true;
    }

    void Drain(int milliseconds) {
        pollfd fds[2] = {{caller, POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(fds, 2, milliseconds) <= 0) return;
        char chunk[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(caller, chunk, sizeof chunk);
            if (n > 0) fromDoor.append(chunk, static_cast<std::size_t>(n));
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n > 0) onPty.append(chunk, static_cast<std::size_t>(n));
        }
    }

    int caller = -1;
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    bool exited = false;
};

class ChatShellEndToEnd : public ::testing::Test {
protected:
    ChatShellEndToEnd() {
        test::CopyDemo(dir);
        dir.Write("DORINFO1.DEF", kDropFile);
    }

    // The door has shown the intro and waits at the first question.
    void WaitForFirstQuestion(DoorUnderTest& door) {
        ASSERT_TRUE(door.Started());
        ASSERT_TRUE(door.CallerReceives("} to return to BBS."))
            << Printable(door.fromDoor);
    }

    test::ScratchDir dir;
};

TEST_F(ChatShellEndToEnd, AltJRunsTheShellAndTheCallersKeysWaitForTheDoor) {
    DoorUnderTest door(dir);
    WaitForFirstQuestion(door);

    door.SysopTypes("\x1bj");  // Alt+J on a terminal
    ASSERT_TRUE(door.CallerReceives("The Sysop has shelled to DOS...")) << Printable(door.fromDoor);
    // The sysop sees the door's hint, then the shell's own prompt.
    ASSERT_TRUE(door.SysopSees("Type EXIT to return to door")) << Printable(door.onPty);
    ASSERT_TRUE(door.SysopSees("zelshell$ ")) << Printable(door.onPty);

    // The caller answers the question while the sysop is away; the door reads it afterwards.
    door.CallerTypes("y");
    door.SysopTypes("exit\r");
    ASSERT_TRUE(door.CallerReceives("\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\r\n\r\n"))
        << Printable(door.fromDoor);
    ASSERT_TRUE(door.CallerReceives("HEADLINES FROM THE DAY BEFORE")) << Printable(door.fromDoor);

    ASSERT_TRUE(door.CallerReceives("Add your own Headline.")) << Printable(door.fromDoor);
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
}

TEST_F(ChatShellEndToEnd, AShellThatCannotStartReturnsTheCallerToTheBbs) {
    DoorUnderTest door(dir, (dir.path() / "no-such-shell").string());
    WaitForFirstQuestion(door);

    door.SysopTypes("\x1bj");
    ASSERT_TRUE(door.CallerReceives("The Sysop has shelled to DOS...")) << Printable(door.fromDoor);
    EXPECT_EQ(door.ExitStatus(), 0);
    EXPECT_EQ(door.fromDoor.find("Returned from DOS"), std::string::npos);
    // The end goes through the error trap and the door's exit: the caller's colours reset, the
    // reason and the goodbye on the sysop's status row, the failure in the log.
    EXPECT_TRUE(door.fromDoor.ends_with("\x1b[0m")) << Printable(door.fromDoor);
    EXPECT_NE(door.onPty.find("no-such-shell"), std::string::npos);
    EXPECT_NE(door.onPty.find("Returning to BBS..."), std::string::npos);
    const std::string log = dir.Read("ZELGARTH.LOG");
    EXPECT_NE(log.find("error 53 (Cannot start " + (dir.path() / "no-such-shell").string()), std::string::npos)
        << log;
    EXPECT_NE(log.find("visit end: error, Cannot start"), std::string::npos) << log;
}

// A shell script for the sysop's shell that notes its process, says it is ready and then runs
// `rest`.
std::string ShellScript(const test::ScratchDir& dir, const std::string& name, const std::string& rest) {
    const std::string path = (dir.path() / name).string();
    dir.Write(name, "#!/bin/sh\necho $$ > " + path + ".pid\necho shell-ready\n" + rest + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

bool ProcessGone(const test::ScratchDir& dir, const std::string& name) {
    const pid_t shell = static_cast<pid_t>(std::atoi(dir.Read(name + ".pid").c_str()));
    return shell > 0 && kill(shell, 0) != 0 && errno == ESRCH;
}

TEST_F(ChatShellEndToEnd, AnEndRequestDuringTheShellHangsItUpThenEndsTheVisit) {
    struct Row {
        const char* name;
        const char* rest;
        int sig;
    };
    const Row rows[] = {
        {"a shell that ends on its hang-up", "exec sleep 600", SIGTERM},
        {"a shell that ignores it is killed after the grace", "trap '' HUP\nwhile :; do sleep 1; done",
         SIGHUP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shell = ShellScript(dir, "shell.sh", row.rest);
        DoorUnderTest door(dir, shell);
        WaitForFirstQuestion(door);
        door.SysopTypes("\x1bj");
        ASSERT_TRUE(door.SysopSees("shell-ready")) << Printable(door.onPty);
        door.Signal(row.sig);
        EXPECT_EQ(door.ExitStatus(), 0);
        EXPECT_TRUE(ProcessGone(dir, "shell.sh"));
        EXPECT_TRUE(door.fromDoor.ends_with("\x1b[0m")) << Printable(door.fromDoor);
        EXPECT_NE(dir.Read("ZELGARTH.LOG").find("visit end: end request"), std::string::npos);
        std::filesystem::remove(dir.path() / "ZELGARTH.LOG");
    }
}

TEST_F(ChatShellEndToEnd, TheShellGetsTheSysopsTerminalAndNoOtherDescriptor) {
    // ls lists the descriptors it was started with, and the directory it reads them from.
    DoorUnderTest door(dir, ShellScript(dir, "shell.sh", "exec ls -l /proc/self/fd/"));
    WaitForFirstQuestion(door);
    door.SysopTypes("\x1bj");
    ASSERT_TRUE(door.CallerReceives("Returned from DOS")) << Printable(door.onPty);
    const std::string& listing = door.onPty;
    std::vector<std::string> others;
    for (std::size_t at = listing.find(" -> "); at != std::string::npos; at = listing.find(" -> ", at + 4)) {
        const std::size_t start = listing.rfind(' ', at - 1) + 1;
        const std::string fd = listing.substr(start, at - start);
        const std::size_t end = listing.find_first_of("\r\n", at);
        const std::string target = listing.substr(at + 4, end - at - 4);
        const bool terminal = target.starts_with("/dev/pts/");
        if ((fd == "0" || fd == "1" || fd == "2") && terminal) continue;
        if (target.starts_with("/proc/")) continue;  // ls's own look at the directory
        others.push_back(fd + " -> " + target);
    }
    EXPECT_NE(listing.find("0 -> /dev/pts/"), std::string::npos) << Printable(listing);
    EXPECT_TRUE(others.empty()) << testing::PrintToString(others);
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
}

TEST_F(ChatShellEndToEnd, AltCChatsBothWaysUntilTheSysopPressesEsc) {
    DoorUnderTest door(dir);
    WaitForFirstQuestion(door);

    door.SysopTypes("\x1b" "c");  // Alt+C on a terminal
    ASSERT_TRUE(door.CallerReceives("Sysop Chat Mode Entered...")) << Printable(door.fromDoor);
    ASSERT_TRUE(door.CallerReceives(", this is the SysOp.\r\n\r\n")) << Printable(door.fromDoor);

    door.SysopTypes("Hi");
    ASSERT_TRUE(door.CallerReceives("\x1b[36mHi")) << Printable(door.fromDoor);
    door.CallerTypes("Yo");
    ASSERT_TRUE(door.CallerReceives("\x1b[35mYo")) << Printable(door.fromDoor);
    ASSERT_TRUE(door.SysopSees("Yo")) << Printable(door.onPty);

    door.SysopTypes("\x1b");  // a lone ESC, no key after it: ends chat
    ASSERT_TRUE(door.CallerReceives("\x1b[36m\x1b[32m\r\n\r\nSysop Chat Mode Ended.\r\n"))
        << Printable(door.fromDoor);

    // Back at the first question, which still waits for its answer.
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
}

}  // namespace
}  // namespace zel
