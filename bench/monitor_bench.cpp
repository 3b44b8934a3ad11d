// The sysop's monitor measured from outside, with real processes: a headless door with a socket
// caller, and zelmon attached to it on a pty.
//   - the delay from the door's output to the monitor's screen: at the headline entry the
//     caller types a letter, and the time from the echo reaching the caller to the same letter
//     painted on zelmon's terminal is taken, over many keys;
//   - the cost to the door of one attached monitor while it sends a 1 MB screen file: the door
//     alone and the door watched, alternating, each several times.
// Usage: monitor_bench [--quick]   (--quick: 100 keys, 3 runs of each side)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "monitoring/nodesocket.h"
#include "tests/support/doorrun.h"
#include "bench/support/doorfiles.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using bench::MegabyteOfArt;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A headless door on node 1 with its sockets in `dir`/nodes, the caller on a socket pair.
struct WatchedDoor {
    explicit WatchedDoor(const ScratchDir& dir) : line(OpenSocketPair()) {
        dir.Write("DOOR.SYS", DoorSysFile(true, 60, "BENCH CALLER"));
        ChildLaunch launch;
        launch.argv = {ZEL_DOOR_BINARY, "--node", "1", (dir.path() / "DOOR.SYS").string()};
        launch.env = {"TERM=xterm", "LANG=C.UTF-8", "ZELGARTH_RUN="};
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = line.door.get();
        null.Reset(open("/dev/null", O_WRONLY | O_CLOEXEC));
        launch.stderrFd = null.get();
        door = std::make_unique<Child>(launch);
        line.door.Reset();
        socket = (dir.path() / "nodes" / NodeSocketName(1)).string();
    }

    // Waits until the node's socket answers.
    bool Served() const {
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end) {
            std::string why;
            const int fd = ConnectToNode(socket, why);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    SocketPair line;
    Fd null;
    std::unique_ptr<Child> door;
    std::string socket;
};

// zelmon attached to node 1 on a pty of 25 by 80.
struct Zelmon {
    explicit Zelmon(const ScratchDir& dir) : pty(OpenPty()) {
        ChildLaunch launch;
        launch.argv = {ZEL_MONITOR_BINARY, "--dir", (dir.path() / "nodes").string(), "1"};
        launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
        launch.stdinFd = launch.stdoutFd = launch.controllingTty = pty.slave.get();
        process = std::make_unique<Child>(launch);
        pty.slave.Reset();
    }
    PtyPair pty;
    std::unique_ptr<Child> process;
};

struct Figures {
    double min = -1, median = -1, p99 = -1, max = -1;
    std::size_t count = 0;
};

Figures Summarise(std::vector<double> samples) {
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    return Figures{samples.front(), samples[samples.size() / 2], samples[samples.size() * 99 / 100],
                   samples.back(), samples.size()};
}

// Reads both sides until the caller has `callerDone` and the monitor `monitorDone`; the moment
// each first held, or none when the deadline passed.
struct Arrivals {
    Clock::time_point caller{}, monitor{};
    bool both = false;
};

Arrivals ReadBoth(const Fd& caller, const Fd& monitor,
                  const std::function<bool(const std::string&)>& callerDone,
                  const std::function<bool(const std::string&)>& monitorDone) {
    // One side: what it has sent so far, and when that first satisfied its test.
    struct Side {
        const Fd& fd;
        const std::function<bool(const std::string&)>& done;
        std::string received;
        std::optional<Clock::time_point> at;
        void Take() {
            char buffer[65536];
            const ssize_t n = read(fd.get(), buffer, sizeof buffer);
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
            if (!at && done(received)) at = Clock::now();
        }
    };
    Side sides[2] = {{caller, callerDone, {}, {}}, {monitor, monitorDone, {}, {}}};
    const auto end = Clock::now() + 2s;
    while (!(sides[0].at && sides[1].at) && Clock::now() < end) {
        pollfd handles[2] = {{caller.get(), POLLIN, 0}, {monitor.get(), POLLIN, 0}};
        if (poll(handles, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (handles[i].revents & POLLIN) sides[i].Take();
        }
    }
    Arrivals arrivals;
    arrivals.both = sides[0].at && sides[1].at;
    if (arrivals.both) {
        arrivals.caller = *sides[0].at;
        arrivals.monitor = *sides[1].at;
    }
    return arrivals;
}

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Milliseconds from the echo at the caller to the same echo painted on the monitor's terminal.
Figures OutputToMonitor(int keys, int& misses) {
    ScratchDir dir;
    CopyDemo(dir);
    WatchedDoor door(dir);
    std::string got;
    if (!door.line.test.ReadUntilContains(got, "Read Headlines", 10s) || !door.Served()) return {};
    Zelmon monitor(dir);
    std::string painted;
    if (!monitor.pty.master.ReadUntilContains(painted, "Read Headlines", 10s)) return {};
    door.line.test.WriteAll("Y");
    door.line.test.ReadUntilContains(got, "Add your own", 10s);
    door.line.test.WriteAll("A");
    door.line.test.ReadUntilContains(got, "ENTER/RETURN", 10s);
    monitor.pty.master.ReadFor(300ms);
    door.line.test.ReadFor(10ms);

    std::vector<double> samples;
    for (int i = 0; i < keys; ++i) {
        door.line.test.WriteAll("q");
        const Arrivals q = ReadBoth(
            door.line.test, monitor.pty.master, [](const std::string& s) { return Has(s, "q"); },
            [](const std::string& s) { return Has(s, "q"); });
        if (q.both) {
            samples.push_back(std::chrono::duration<double, std::milli>(q.monitor - q.caller).count());
        } else {
            ++misses;
        }
        // Take the letter back, and let both sides settle before the next one.
        door.line.test.WriteAll("\b");
        ReadBoth(
            door.line.test, monitor.pty.master, [](const std::string& s) { return s.size() >= 7; },
            [](const std::string& s) { return !s.empty(); });
        monitor.pty.master.ReadFor(3ms);
    }
    door.line.test.WriteAll("\rN");
    door.door->Wait(5s);
    return Summarise(samples);
}

struct ScreenFileRun {
    double seconds = -1;     // from the caller's first read to the prompt after the file
    double cpuSeconds = -1;  // the door's processor time over that stretch
};

// The processor time a process has had, in seconds, to the nanosecond (the scheduler's count;
// /proc/PID/stat counts in 10 ms ticks, too coarse for a run of a few tens of milliseconds).
double ScheduledSeconds(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
    if (!file) return -1;
    unsigned long long ns = 0;
    const int got = std::fscanf(file, "%llu", &ns);
    std::fclose(file);
    return got == 1 ? static_cast<double>(ns) / 1e9 : -1;
}

// The door sends the 1 MB intro to a caller who starts reading only once the door is blocked
// on the full line and, watched, once zelmon has started and connected: both sides then
// measure the same stretch, the rest of the file and the prompt.
ScreenFileRun SendScreenFile(const std::string& art, bool watched) {
    ScratchDir dir;
    CopyDemo(dir);
    dir.Write("zel1.ANS", art);
    WatchedDoor door(dir);
    if (!door.Served()) return {};
    std::unique_ptr<Zelmon> monitor;
    std::thread drain;
    bool stop = false;
    if (watched) {
        monitor = std::make_unique<Zelmon>(dir);
        drain = std::thread([&] {
            while (!stop) monitor->pty.master.ReadFor(20ms);
        });
    }
    // Time for zelmon to start and connect, and for the door to fill the caller's line; the
    // door alone waits as long.
    std::this_thread::sleep_for(300ms);
    ScreenFileRun run;
    std::string got;
    const double cpuBefore = ScheduledSeconds(door.door->pid());
    const auto start = Clock::now();
    if (door.line.test.ReadUntilContains(got, "Read Headlines", 60s)) {
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    run.cpuSeconds = ScheduledSeconds(door.door->pid()) - cpuBefore;
    door.line.test.WriteAll("N");
    door.door->Wait(5s);
    if (watched) {
        stop = true;
        drain.join();
    }
    return run;
}

void PrintFigures(const char* what, const Figures& f, const char* unit) {
    std::printf("%s: min %.3f %s, median %.3f %s, p99 %.3f %s, max %.3f %s (%zu samples)\n", what,
                f.min, unit, f.median, unit, f.p99, unit, f.max, unit, f.count);
}

}  // namespace
}  // namespace zel::test

int main(int argc, char** argv) {
    using namespace zel::test;
    signal(SIGPIPE, SIG_IGN);
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const int keys = quick ? 100 : 500;
    const int runs = quick ? 3 : 7;

    int misses = 0;
    const Figures delay = OutputToMonitor(keys, misses);
    PrintFigures("door output to the monitor's screen", delay, "ms");
    std::printf("  (%d keys; %d not seen on both sides within 2 s)\n", keys, misses);

    const std::string art = MegabyteOfArt();
    std::vector<double> aloneSeconds, watchedSeconds, aloneCpu, watchedCpu;
    for (int i = 0; i < runs; ++i) {
        const ScreenFileRun alone = SendScreenFile(art, false);
        const ScreenFileRun watched = SendScreenFile(art, true);
        aloneSeconds.push_back(alone.seconds);
        aloneCpu.push_back(alone.cpuSeconds);
        watchedSeconds.push_back(watched.seconds);
        watchedCpu.push_back(watched.cpuSeconds);
    }
    const Figures a = Summarise(aloneSeconds), w = Summarise(watchedSeconds);
    const Figures ac = Summarise(aloneCpu), wc = Summarise(watchedCpu);
    std::printf("1 MB screen file to a socket caller, %d runs each, alternating:\n", runs);
    std::printf("  time  alone   min %.3f s, median %.3f s, max %.3f s\n", a.min, a.median, a.max);
    std::printf("  time  watched min %.3f s, median %.3f s, max %.3f s\n", w.min, w.median, w.max);
    std::printf("  door CPU alone   min %.4f s, median %.4f s, max %.4f s\n", ac.min, ac.median, ac.max);
    std::printf("  door CPU watched min %.4f s, median %.4f s, max %.4f s\n", wc.min, wc.median, wc.max);
    std::printf("  cost of one attached monitor: time %+.1f %%, door CPU %+.1f %% (medians)\n",
                100.0 * (w.median / a.median - 1), 100.0 * (wc.median / ac.median - 1));
    return 0;
}
