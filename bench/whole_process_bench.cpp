// The real door measured from outside as a whole process, each figure side by side in one run
// against a whole process doing the least the same job needs, both started directly:
//   - start to the first byte to the caller, against starting /bin/true and seeing it end;
//   - start to the headline menu's last byte, a caller who answers Y at once, from a data file
//     of 100,000 lines and one of 10 MB, against `wc -l` of the same file;
//   - resident memory at that menu;
//   - idle at the first prompt: processor time from /proc/PID/schedstat and wake-ups (voluntary
//     context switches) over a minute, for callers on sockets and sysops on terminals at once;
//   - a serial line that never runs dry (ZELGARTH_COM1=/dev/zero): processor time over 10 s at
//     the first prompt, against the same door on a serial line nobody types on.
// Usage: whole_process_bench [--quick] [--rounds N] [start] [headlines] [idle] [flood]
//   --quick: 5 rounds and 5 s of idle; naming parts runs only those (all by default).
//   The door measured is the one built beside the benchmark, or $ZEL_BENCH_DOOR (another build
//   of it, for a comparison).
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/doorfiles.h"
#include "bench/support/sidebyside.h"
#include "bench/support/spawn.h"

namespace zel::bench {
namespace {

const char* const kMenuEnd = "} Add your own Headline.";
const char* const kFirstPrompt = "to Read Headlines";

// 100,000 lines of about 57 bytes (5.7 MB), or lines of the same kind up to 10 MB.
std::string Headlines(std::size_t lines, std::size_t bytes) {
    std::string text;
    for (std::size_t i = 1; i <= lines || text.size() < bytes; ++i) {
        text += "Headline number " + std::to_string(i) + " of the board, as a caller wrote it\r\n";
        if (bytes > 0 && text.size() >= bytes) break;
    }
    return text;
}

std::string DoorBinary() {
    const char* other = std::getenv("ZEL_BENCH_DOOR");
    return other != nullptr && *other != '\0' ? other : ZEL_DOOR_BINARY;
}

const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "TERM=xterm",
                                               "LANG=C.UTF-8"};

// A remote caller's door on one end of a socket pair; the caller holds the other.
struct RemoteDoor {
    int caller = -1;
    std::unique_ptr<Process> process;

    explicit RemoteDoor(const DoorDirectory& dir) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        caller = ends[0];
        Launch launch{{DoorBinary(), dir.Path("DOOR.SYS")}, kEnvironment, dir.path(), ends[1],
                      ends[1]};
        process = std::make_unique<Process>(launch);
        close(ends[1]);
    }
    ~RemoteDoor() {
        process.reset();
        close(caller);
    }
};

// A local visit on a pseudo-terminal: the sysop's screen is the door's own terminal. With a
// drop file in `arguments` and ZELGARTH_COM1 in `env`, a serial caller's visit.
struct LocalDoor {
    int terminal = -1;
    std::unique_ptr<Process> process;

    explicit LocalDoor(const DoorDirectory& dir, const std::vector<std::string>& arguments = {},
                       const std::vector<std::string>& env = {}) {
        int slave = -1;
        winsize size{25, 80, 0, 0};
        if (openpty(&terminal, &slave, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        std::vector<std::string> argv = {DoorBinary()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = kEnvironment;
        environment.insert(environment.end(), env.begin(), env.end());
        Launch launch{argv, environment, dir.path(), slave, slave};
        process = std::make_unique<Process>(launch);
        close(slave);
    }
    ~LocalDoor() {
        process.reset();
        close(terminal);
    }
};

bool Contains(const std::string& bytes, const char* text) {
    return bytes.find(text) != std::string::npos;
}

// --- Start-up ---

// Wall-clock seconds from the start to the first byte, and the processor time the door had
// used by then (a figure that other work on the machine disturbs far less).
struct FirstByte {
    double seconds = -1;
    double cpuSeconds = -1;
};

FirstByte DoorToFirstByte(const DoorDirectory& dir) {
    const double start = Now();
    RemoteDoor door(dir);
    std::string got;
    if (!ReadUntil(door.caller, got, [](const std::string& s) { return !s.empty(); }, 10)) {
        return {};
    }
    const double seconds = Now() - start;
    return {seconds, static_cast<double>(door.process->CpuNanoseconds()) / 1e9};
}

FirstByte TrueRuns() {
    const double start = Now();
    Process process(Launch{{"/bin/true"}, kEnvironment, "", -1, -1});
    process.Wait();
    return {Now() - start, process.CpuSecondsAtEnd()};
}

void StartUp(int rounds) {
    const DoorDirectory dir("");
    std::vector<double> doorCpu, trueCpu;  // round by round, the warm-up first
    const auto wall = AlternatingRatios(
        rounds,
        [&] {
            const FirstByte first = DoorToFirstByte(dir);
            doorCpu.push_back(first.cpuSeconds);
            return first.seconds;
        },
        [&] {
            const FirstByte first = TrueRuns();
            trueCpu.push_back(first.cpuSeconds);
            return first.seconds;
        });
    PrintRatio("start to the first byte to the caller / starting true", wall, "within 2x");
    std::vector<double> cpu;
    for (std::size_t round = 1; round < doorCpu.size() && round < trueCpu.size(); ++round) {
        if (trueCpu[round] > 0) cpu.push_back(doorCpu[round] / trueCpu[round]);
    }
    PrintRatio("  the same rounds, processor time used by then / that of true", cpu);
}

// --- The headline screen ---

struct AtTheMenu {
    double seconds = -1;
    double cpuSeconds = -1;  // the door's processor time by then
    double residentMegabytes = -1;
};

AtTheMenu DoorToTheMenu(const DoorDirectory& dir) {
    const double start = Now();
    RemoteDoor door(dir);
    // The first Y cuts the intro short, the second answers the first prompt.
    WriteAll(door.caller, "YY");
    std::string got;
    if (!ReadUntil(door.caller, got, [](const std::string& s) { return Contains(s, kMenuEnd); },
                   60)) {
        return {};
    }
    AtTheMenu menu;
    menu.seconds = Now() - start;
    menu.cpuSeconds = static_cast<double>(door.process->CpuNanoseconds()) / 1e9;
    menu.residentMegabytes = door.process->StatusField("VmRSS") / 1024.0;
    WriteAll(door.caller, "N");
    door.process->Wait();
    return menu;
}

struct WcRun {
    double seconds = -1;
    double cpuSeconds = -1;
};

WcRun WcLines(const std::string& path) {
    const double start = Now();
    Process process(Launch{{"/usr/bin/wc", "-l", path}, kEnvironment, "", -1, -1});
    if (process.Wait() != 0) return {};
    return {Now() - start, process.CpuSecondsAtEnd()};
}

// The parts of the door's time to the menu: the same visit with a data file of one line (start,
// intro, the line's pacing of the screens to the caller) beside the one with the big file, so
// that what the file itself costs shows apart; and the processor time of each side.
void HeadlineScreen(const char* what, const std::string& headlines, int rounds) {
    const DoorDirectory dir(headlines);
    const DoorDirectory oneLine("Headline number 1 of the board, as a caller wrote it\r\n");
    std::vector<double> resident, doorCpu, wcCpu, bigMs, smallMs, wcMs;
    const auto ratios = AlternatingRatios(
        rounds,
        [&] {
            const AtTheMenu menu = DoorToTheMenu(dir);
            resident.push_back(menu.residentMegabytes);
            doorCpu.push_back(menu.cpuSeconds);
            bigMs.push_back(menu.seconds * 1000);
            smallMs.push_back(DoorToTheMenu(oneLine).seconds * 1000);
            return menu.seconds;
        },
        [&] {
            const WcRun wc = WcLines(dir.Path("ZELGART.DAT"));
            wcCpu.push_back(wc.cpuSeconds);
            wcMs.push_back(wc.seconds * 1000);
            return wc.seconds;
        });
    const std::string name = std::string("headline screen, ") + what;
    PrintRatio(name + ": door to the menu / wc -l", ratios, "within 2x");
    std::vector<double> cpu;
    for (std::size_t round = 1; round < doorCpu.size() && round < wcCpu.size(); ++round) {
        if (wcCpu[round] > 0) cpu.push_back(doorCpu[round] / wcCpu[round]);
    }
    PrintRatio("  the same rounds, processor time: door to the menu / wc -l", cpu);
    // The warm-up run's figures go.
    for (auto* figures : {&resident, &bigMs, &smallMs, &wcMs}) figures->erase(figures->begin());
    PrintFigure("  door to the menu, this file", bigMs, "ms");
    PrintFigure("  door to the menu, a file of one line", smallMs, "ms");
    PrintFigure("  wc -l of this file", wcMs, "ms");
    PrintFigure(std::string("resident memory at the menu, ") + what, resident, "MB",
                "under 4 MB");
}

// --- Idle ---

void Idle(int seconds) {
    const DoorDirectory dir("");
    std::vector<std::unique_ptr<RemoteDoor>> remote;
    std::vector<std::unique_ptr<LocalDoor>> local;
    for (int i = 0; i < 3; ++i) {
        remote.push_back(std::make_unique<RemoteDoor>(dir));
        local.push_back(std::make_unique<LocalDoor>(dir));
    }
    for (auto& door : remote) {
        std::string got;
        if (!ReadUntil(door->caller, got, [](const std::string& s) { return Contains(s, kFirstPrompt); }, 30)) {
            throw std::runtime_error("a remote door did not reach its first prompt");
        }
    }
    // A local door paints its screen in runs that cursor moves may split: it is at the prompt
    // once the prompt's words have arrived and the painting has stopped.
    for (auto& door : local) {
        std::string got;
        if (!ReadUntil(door->terminal, got, [](const std::string& s) { return Contains(s, "Headlines"); }, 30)) {
            throw std::runtime_error("a local door did not reach its first prompt");
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    struct Sample {
        std::uint64_t cpu;
        long wakes;
    };
    std::vector<Process*> doors;
    for (auto& door : remote) doors.push_back(door->process.get());
    for (auto& door : local) doors.push_back(door->process.get());
    std::vector<Sample> before;
    for (Process* door : doors) {
        before.push_back({door->CpuNanoseconds(), door->StatusField("voluntary_ctxt_switches")});
    }
    const double start = Now();
    // Whatever a door paints meanwhile is read, so that no door ever waits on a full terminal.
    const double end = start + seconds;
    while (Now() < end) {
        for (auto& door : local) Drain(door->terminal, 0.05);
        for (auto& door : remote) Drain(door->caller, 0.05);
    }
    const double elapsed = Now() - start;
    std::vector<double> remoteCpu, localCpu, remoteWakes, localWakes;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const double cpu =
            100.0 * static_cast<double>(doors[i]->CpuNanoseconds() - before[i].cpu) / 1e9 / elapsed;
        const double wakes = static_cast<double>(
                                 doors[i]->StatusField("voluntary_ctxt_switches") - before[i].wakes) *
                             60.0 / elapsed;
        (i < remote.size() ? remoteCpu : localCpu).push_back(cpu);
        (i < remote.size() ? remoteWakes : localWakes).push_back(wakes);
    }
    const std::string over = std::to_string(seconds) + " s";
    PrintFigure("idle at the first prompt, remote caller, " + over + ": CPU", remoteCpu,
                "% of a core", "under 0.01 %");
    PrintFigure("idle at the first prompt, local sysop, " + over + ": CPU", localCpu,
                "% of a core", "under 0.01 %");
    PrintFigure("idle at the first prompt, remote caller: wake-ups", remoteWakes, "a minute",
                "at most 1");
    PrintFigure("idle at the first prompt, local sysop: wake-ups", localWakes, "a minute",
                "at most 1");
}

// --- A serial line without end ---

// Seconds of processor time a door on `device` uses over `seconds` at its first prompt.
double SerialDoorCpu(const DoorDirectory& dir, const std::string& device, int seconds) {
    LocalDoor door(dir, {dir.Path("DOOR.SYS")}, {"ZELGARTH_COM1=" + device});
    std::string got;
    if (!ReadUntil(door.terminal, got, [](const std::string& s) { return Contains(s, "Headlines"); }, 30)) {
        return -1;
    }
    const std::uint64_t before = door.process->CpuNanoseconds();
    Drain(door.terminal, seconds);
    return static_cast<double>(door.process->CpuNanoseconds() - before) / 1e9;
}

void Flood(int rounds, int seconds) {
    const DoorDirectory dir("");
    int quietLine = -1, quietSlave = -1;
    if (openpty(&quietLine, &quietSlave, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    const std::string quietDevice = ttyname(quietSlave);
    std::vector<double> endless, quiet;
    const auto ratios = AlternatingRatios(
        rounds,
        [&] {
            endless.push_back(SerialDoorCpu(dir, "/dev/zero", seconds));
            return endless.back();
        },
        [&] {
            quiet.push_back(SerialDoorCpu(dir, quietDevice, seconds));
            return quiet.back();
        });
    const std::string over = std::to_string(seconds) + " s, " + std::to_string(rounds) + " rounds";
    PrintFigure("serial line without end (/dev/zero), " + over + ": CPU", endless, "s");
    PrintFigure("serial line nobody types on, " + over + ": CPU", quiet, "s");
    PrintRatio("serial line without end / nobody typing: CPU", ratios);
    close(quietSlave);
    close(quietLine);
}

}  // namespace
}  // namespace zel::bench

int main(int argc, char** argv) {
    using namespace zel::bench;
    bool quick = false;
    int rounds = 21;
    std::vector<std::string> parts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
            rounds = 5;
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else {
            parts.push_back(arg);
        }
    }
    const auto wanted = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    signal(SIGPIPE, SIG_IGN);
    std::printf("each figure: min / median / max over %d rounds, the two sides alternating\n",
                rounds);
    if (wanted("start")) StartUp(rounds);
    if (wanted("headlines")) {
        HeadlineScreen("100,000 lines", Headlines(100000, 0), rounds);
        HeadlineScreen("10 MB", Headlines(0, 10u << 20), rounds);
    }
    if (wanted("idle")) Idle(quick ? 5 : 60);
    if (wanted("flood")) Flood(5, quick ? 3 : 10);
    return 0;
}
