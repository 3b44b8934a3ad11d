// Seconds from the caller hanging up to the door's exit, with no sysop's screen (a host's node
// is busy until then): the caller's end of the line closed, over a socket and over the host's
// pty, and SIGHUP from the host. Each case runs the real door waiting at its first prompt and,
// alternating with it, `cat` on the same kind of line, which ends as soon as the system tells
// it: the floor any program could reach. The exit is seen through a pidfd, so the figure does
// not depend on a polling interval. Prints min / median / max of each side.
// Usage: hangup_bench [--runs N] [--door PATH]   (10 runs a side; PATH: another build of the
// door to measure, an older one say)
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class HangUp { SocketClosed, PtyClosed, Sighup };

const char* Name(HangUp how) {
    switch (how) {
        case HangUp::SocketClosed: return "socket closed";
        case HangUp::PtyClosed: return "pty closed";
        case HangUp::Sighup: return "SIGHUP (socket line)";
    }
    return "?";
}

std::string DoorSys() {
    std::string bytes;
    for (int line = 1; line <= 52; ++line) {
        std::string value;
        if (line == 1) value = "COM1:";
        if (line == 2) value = "38400";
        if (line == 10) value = "BENCH CALLER";
        if (line == 19) value = "60";
        if (line == 20) value = "GR";
        bytes += value + "\r\n";
    }
    return bytes;
}

// One process on a caller's line: the test's end of it, and the child.
struct OnALine {
    std::unique_ptr<SocketPair> socket;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<Child> child;
    Fd& callerEnd() { return socket ? socket->test : pty->master; }
};

std::string doorBinary = ZEL_DOOR_BINARY;

OnALine Start(HangUp how, const ScratchDir& dir, bool door) {
    OnALine run;
    ChildLaunch launch;
    launch.cwd = dir.path().string();
    launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
    if (door) {
        launch.argv = {doorBinary, "door.sys"};
    } else {
        launch.argv = {"/bin/cat"};
    }
    if (how == HangUp::PtyClosed) {
        run.pty = std::make_unique<PtyPair>(OpenPty());
        launch.stdinFd = launch.stdoutFd = launch.controllingTty = run.pty->slave.get();
    } else {
        run.socket = std::make_unique<SocketPair>(OpenSocketPair());
        launch.stdinFd = launch.stdoutFd = run.socket->door.get();
    }
    run.child = std::make_unique<Child>(launch);
    if (run.pty) run.pty->slave.Reset();
    if (run.socket) run.socket->door.Reset();
    return run;
}

// The process is ready when it answers on the line: the door with its first prompt, cat with
// the byte it was given back.
bool Ready(OnALine& run, bool door) {
    std::string got;
    if (door) return run.callerEnd().ReadUntilContains(got, "to return to BBS.", 10s);
    run.callerEnd().WriteAll("x");
    return run.callerEnd().ReadUntilContains(got, "x", 10s);
}

// Seconds from the hang-up to the process's end; negative when it did not end within 10 s.
double SecondsToExit(HangUp how, bool door) {
    ScratchDir dir;
    if (door) {
        CopyDemo(dir);
        dir.Write("DOOR.SYS", DoorSys());
    }
    OnALine run = Start(how, dir, door);
    if (!Ready(run, door)) return -1;
    run.callerEnd().ReadFor(50ms);  // the door settles into its key wait
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, run.child->pid(), 0));
    if (exited < 0) return -1;
    const auto start = Clock::now();
    if (how == HangUp::Sighup) {
        kill(run.child->pid(), SIGHUP);
    } else {
        run.callerEnd().Reset();
    }
    pollfd p{exited, POLLIN, 0};
    const int ready = poll(&p, 1, 10000);
    const auto stop = Clock::now();
    close(exited);
    run.child->Wait(5s);
    if (ready != 1) return -1;
    return std::chrono::duration<double>(stop - start).count();
}

struct Figures {
    double min = -1, median = -1, max = -1;
    int failed = 0;
};

Figures Summary(std::vector<double> samples, int failed) {
    Figures f;
    f.failed = failed;
    if (samples.empty()) return f;
    std::sort(samples.begin(), samples.end());
    f.min = samples.front();
    f.median = samples[samples.size() / 2];
    f.max = samples.back();
    return f;
}

}  // namespace
}  // namespace zel::test

int main(int argc, char** argv) {
    using namespace zel::test;
    int runs = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--door") doorBinary = argv[i + 1];
    }
    std::printf(
        "hang-up to exit, no sysop's screen, %d runs a side (seconds, min / median / max)\n"
        "door: %s\n",
        runs, doorBinary.c_str());
    for (HangUp how : {HangUp::SocketClosed, HangUp::PtyClosed, HangUp::Sighup}) {
        std::vector<double> door, cat;
        int doorFailed = 0, catFailed = 0;
        for (int i = 0; i < runs; ++i) {
            const double d = SecondsToExit(how, true);
            if (d < 0) {
                ++doorFailed;
            } else {
                door.push_back(d);
            }
            const double c = SecondsToExit(how, false);
            if (c < 0) {
                ++catFailed;
            } else {
                cat.push_back(c);
            }
        }
        const Figures fd = Summary(door, doorFailed), fc = Summary(cat, catFailed);
        std::printf(
            "%-22s door %.4f / %.4f / %.4f (%d failed)   cat %.4f / %.4f / %.4f (%d failed)\n",
            Name(how), fd.min, fd.median, fd.max, fd.failed, fc.min, fc.median, fc.max, fc.failed);
    }
    return 0;
}
