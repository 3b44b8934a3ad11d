// The real door measured from outside, side by side in one run:
//   - CPU the door uses while it waits 10 seconds at the first prompt (local on a pty, and a
//     remote caller on a socket);
//   - the time from a key written to the door until its echo comes back, over 1,000 keys of
//     line input (local on a pty: the repainted screen; remote: the caller's bytes);
//   - sending a 1 MB screen file to a socket caller, against `cat` of the same file into the
//     same kind of socket.
// Usage: door_e2e_bench [--quick]   (--quick: 2 s of idle and 200 keys)
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/doorfiles.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"
#include "tests/support/vtscreen.h"

namespace zel::test {
namespace {

using bench::MegabyteOfArt;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void WriteDoorSys(const ScratchDir& dir) {
    std::string lines[52];
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[9] = "BENCH CALLER";
    lines[18] = "60";
    lines[19] = "GR";
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    dir.Write("DOOR.SYS", bytes);
}

// A door with its connection: a pty (local mode) or a socket (a remote caller, headless).
struct RunningDoor {
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<SocketPair> socket;
    std::unique_ptr<Child> child;
    const Fd& link() const { return pty ? pty->master : socket->test; }
};

RunningDoor Start(const ScratchDir& dir, bool remote) {
    RunningDoor door;
    ChildLaunch launch;
    launch.argv = {ZEL_DOOR_BINARY};
    launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
    launch.cwd = dir.path().string();
    if (remote) {
        WriteDoorSys(dir);
        launch.argv.push_back((dir.path() / "DOOR.SYS").string());
        door.socket = std::make_unique<SocketPair>(OpenSocketPair());
        launch.stdinFd = launch.stdoutFd = door.socket->door.get();
        launch.stderrFd = -1;
    } else {
        door.pty = std::make_unique<PtyPair>(OpenPty());
        launch.stdinFd = launch.stdoutFd = launch.controllingTty = door.pty->slave.get();
    }
    door.child = std::make_unique<Child>(launch);
    if (remote) door.socket->door.Reset();
    else door.pty->slave.Reset();
    return door;
}

double IdleCpuPercent(bool remote, std::chrono::seconds wait) {
    ScratchDir dir;
    CopyDemo(dir);
    RunningDoor door = Start(dir, remote);
    std::string got;
    if (!door.link().ReadUntilContains(got, "Read Headlines", 10s)) return -1;
    std::this_thread::sleep_for(200ms);  // let the last paint settle
    const double before = door.child->CpuSeconds();
    const auto start = Clock::now();
    door.link().ReadFor(wait);
    const double used = door.child->CpuSeconds() - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    door.link().WriteAll("N");
    door.child->Wait(5s);
    return 100.0 * used / elapsed;
}

// Waits for `text`: in the caller's bytes (remote), or on the painted screen (local), where
// curses may reach a row's text by cursor moves rather than in one run of bytes.
bool WaitForText(const Fd& link, bool remote, VtScreen& screen, std::string& got,
                 const std::string& text) {
    if (remote) return link.ReadUntilContains(got, text, 10s);
    return link.ReadUntil(
        got,
        [&](const std::string& bytes) {
            screen.Feed(bytes);
            got.clear();
            for (int row = 1; row <= 25; ++row) {
                if (screen.RowText(row).find(text) != std::string::npos) return true;
            }
            return false;
        },
        10s);
}

struct Latency {
    double median = -1, p99 = -1;
    int misses = 0;  // keys whose echo did not come within 2 s
};

// At the headline entry, types a letter and then BS, over and over, timing each echo.
Latency KeyToEcho(bool remote, int keys) {
    ScratchDir dir;
    CopyDemo(dir);
    RunningDoor door = Start(dir, remote);
    const Fd& link = door.link();
    VtScreen screen(25, 80, true);
    std::string got;
    if (!WaitForText(link, remote, screen, got, "Read Headlines")) return {};
    link.WriteAll("Y");
    got.clear();
    if (!WaitForText(link, remote, screen, got, "Add your own")) return {};
    link.WriteAll("A");
    got.clear();
    if (!WaitForText(link, remote, screen, got, "ENTER/RETURN")) return {};
    link.ReadFor(300ms);
    std::vector<double> samples;
    int misses = 0;
    for (int i = 0; i < keys; ++i) {
        const bool letter = i % 2 == 0;
        std::string echo;
        const auto start = Clock::now();
        link.WriteAll(letter ? "q" : "\b");
        // Remote: the echo itself, q or the seven bytes that take it back. Local: the repaint
        // of that cell, the q or the blank painted over it.
        const bool arrived = link.ReadUntil(
            echo,
            [&](const std::string& s) {
                if (!remote) return s.find(letter ? "q" : " \b") != std::string::npos;
                return letter ? s.find('q') != std::string::npos : s.size() >= 7;
            },
            2s);
        const auto stop = Clock::now();
        if (!arrived) {
            ++misses;  // counted, not timed: the next key starts from a settled screen
            link.ReadFor(100ms);
            continue;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        link.ReadFor(1ms);  // the rest of that echo
    }
    link.WriteAll("\rN");
    if (samples.empty()) return Latency{-1, -1, misses};
    std::sort(samples.begin(), samples.end());
    return Latency{samples[samples.size() / 2], samples[samples.size() * 99 / 100], misses};
}

// Seconds from the first byte to the last of the 1 MB screen file reaching the caller.
double DoorSendsScreenFile(const std::string& art) {
    ScratchDir dir;
    CopyDemo(dir);
    dir.Write("zel1.ANS", art);
    RunningDoor door = Start(dir, true);
    std::string got;
    if (!door.link().ReadUntil(got, [](const std::string& s) { return !s.empty(); }, 10s)) return -1;
    const auto start = Clock::now();
    if (!door.link().ReadUntilContains(got, "Read Headlines", 60s)) return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    door.link().WriteAll("N");
    door.child->Wait(5s);
    return seconds;
}

double CatSendsScreenFile(const std::string& art) {
    ScratchDir dir;
    dir.Write("art.ans", art);
    SocketPair socket = OpenSocketPair();
    ChildLaunch launch;
    launch.argv = {"/bin/cat", (dir.path() / "art.ans").string()};
    launch.stdoutFd = socket.door.get();
    Child cat(launch);
    socket.door.Reset();
    std::string got;
    socket.test.ReadUntil(got, [](const std::string& s) { return !s.empty(); }, 10s);
    const auto start = Clock::now();
    socket.test.ReadUntil(got, [&](const std::string& s) { return s.size() >= art.size(); }, 60s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cat.Wait(5s);
    return seconds;
}

}  // namespace
}  // namespace zel::test

int main(int argc, char** argv) {
    using namespace zel::test;
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const auto idle = quick ? std::chrono::seconds(2) : std::chrono::seconds(10);
    const int keys = quick ? 200 : 1000;

    std::printf("idle at the first prompt for %lds: local %.3f%% of a core, remote %.3f%%\n",
                static_cast<long>(idle.count()), IdleCpuPercent(false, idle),
                IdleCpuPercent(true, idle));
    const Latency local = KeyToEcho(false, keys);
    const Latency remote = KeyToEcho(true, keys);
    std::printf("key to echo over %d keys: local pty median %.3f ms p99 %.3f ms (%d missed); "
                "remote socket median %.3f ms p99 %.3f ms (%d missed)\n",
                keys, local.median, local.p99, local.misses, remote.median, remote.p99,
                remote.misses);
    const std::string art = MegabyteOfArt();
    const double door = DoorSendsScreenFile(art);
    const double cat = CatSendsScreenFile(art);
    std::printf("1 MB screen file to a socket caller: door %.3f s, cat %.3f s, ratio %.2f\n", door,
                cat, door / cat);
    return 0;
}
