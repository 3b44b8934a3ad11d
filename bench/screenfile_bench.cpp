// A 1 MB screen file sent by the real door, side by side in one run against `cat` of the same
// file into the same kind of line, both started directly, each timed from the first byte the
// caller reads to the last of the file:
//   - to a caller on a socket;
//   - to a caller on a pseudo-terminal (the BBS's), both sides in raw mode;
//   - to a caller on a socket with a sysop's screen attached (ZELGARTH_LOCAL, a second
//     pseudo-terminal read as fast as the door paints), against cat into the socket;
// with the door's processor time for the whole visit beside them (steadier than the ratio),
// and the system calls the door makes per MB of screen file (strace -c, the visit with the
// 1 MB file less the same visit with the demo's intro), when strace is installed.
// Usage: screenfile_bench [--rounds N] [--door PATH] [--against PATH]...   (5 rounds by
// default; --door: another build of the door to measure, an older one say; --against: a build
// to compare it with in the same run, its visits taking turns with the measured door's and
// cat's round by round, so that a machine that grows busier weighs on all alike: the ratio of
// each pair of visits is reported, and each build's own figures)
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/doorfiles.h"
#include "bench/support/sidebyside.h"
#include "bench/support/spawn.h"

namespace zel::bench {
namespace {

namespace fs = std::filesystem;

const char* const kFirstPrompt = "to Read Headlines";
std::string doorBinary = ZEL_DOOR_BINARY;
const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "TERM=xterm",
                                               "LANG=C.UTF-8"};

enum class Line { Socket, Pty };

// Both ends of a caller's line: `caller` is read by the benchmark, `door` handed to the
// process. A pty's slave is put in raw mode, as the door puts it and as cat must find it to
// send the same bytes.
struct CallerLine {
    int caller = -1;
    int door = -1;
    explicit CallerLine(Line line) {
        if (line == Line::Socket) {
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
                throw std::runtime_error("socketpair failed");
            }
            caller = ends[0];
            door = ends[1];
            return;
        }
        winsize size{25, 80, 0, 0};
        if (openpty(&caller, &door, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        termios raw{};
        tcgetattr(door, &raw);
        cfmakeraw(&raw);
        tcsetattr(door, TCSANOW, &raw);
    }
    ~CallerLine() {
        if (caller >= 0) close(caller);
        if (door >= 0) close(door);
    }
    void HandedOver() {
        close(door);
        door = -1;
    }
};

// The sysop's terminal on a second pseudo-terminal, read as fast as it is painted.
class SysopScreen {
public:
    SysopScreen() {
        winsize size{25, 80, 0, 0};
        // The slave stays open here too: the door opens it by name, and a master whose slave
        // is closed reads nothing but EIO.
        if (openpty(&master, &slave, name, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        reader = std::thread([this] { Drain(master, 120); });
    }
    ~SysopScreen() {
        close(slave);
        close(master);  // ends the reader's drain
        reader.join();
    }
    SysopScreen(const SysopScreen&) = delete;
    SysopScreen& operator=(const SysopScreen&) = delete;
    std::string Device() const { return name; }

private:
    int master = -1;
    int slave = -1;
    char name[256] = {};
    std::thread reader;
};

// Seconds from the first byte of the intro to the first prompt after it; -1 when it fails.
// `cpu`, when given, gets the seconds of processor time the door used for the whole visit.
double DoorSends(const DoorDirectory& dir, Line line, bool sysop,
                 const std::string& wrapper = "", double* cpu = nullptr,
                 const std::string& binary = doorBinary) {
    CallerLine ends(line);
    std::unique_ptr<SysopScreen> screen;
    std::vector<std::string> env = kEnvironment;
    if (sysop) {
        screen = std::make_unique<SysopScreen>();
        env.push_back("ZELGARTH_LOCAL=" + screen->Device());
    }
    std::vector<std::string> argv = {binary, dir.Path("DOOR.SYS")};
    if (!wrapper.empty()) {
        std::istringstream words(wrapper);
        std::vector<std::string> front;
        for (std::string word; words >> word;) front.push_back(word);
        argv.insert(argv.begin(), front.begin(), front.end());
    }
    Process door(Launch{argv, env, dir.path(), ends.door, ends.door});
    ends.HandedOver();
    std::string got;
    // The door's clear comes first; the intro follows it.
    if (!ReadUntil(ends.caller, got, [](const std::string& s) { return s.size() > 16; }, 20)) {
        return -1;
    }
    const double start = Now();
    std::size_t searched = 0;
    const bool done = ReadUntil(
        ends.caller, got,
        [&](const std::string& s) {
            const std::size_t from = searched > 64 ? searched - 64 : 0;
            searched = s.size();
            return s.find(kFirstPrompt, from) != std::string::npos;
        },
        60);
    const double seconds = Now() - start;
    WriteAll(ends.caller, "N");
    Drain(ends.caller, 5);
    door.Wait();
    if (cpu != nullptr) *cpu = door.CpuSecondsAtEnd();
    return done ? seconds : -1;
}

double CatSends(const DoorDirectory& dir, Line line) {
    CallerLine ends(line);
    Process cat(Launch{{"/bin/cat", dir.Path("zel1.ANS")}, kEnvironment, dir.path(), -1, ends.door});
    ends.HandedOver();
    const auto size = static_cast<std::size_t>(fs::file_size(dir.Path("zel1.ANS")));
    std::string got;
    if (!ReadUntil(ends.caller, got, [](const std::string& s) { return !s.empty(); }, 20)) return -1;
    const double start = Now();
    const bool done =
        ReadUntil(ends.caller, got, [&](const std::string& s) { return s.size() >= size; }, 60);
    const double seconds = Now() - start;
    cat.Wait();
    return done ? seconds : -1;
}

// Every system call of one visit, from strace's summary; -1 when it cannot be counted.
double SystemCallsOfVisit(const DoorDirectory& dir) {
    if (access("/usr/bin/strace", X_OK) != 0) return -1;
    const std::string summary = dir.Path("strace.txt");
    if (DoorSends(dir, Line::Socket, false, "/usr/bin/strace -f -c -o " + summary) < 0) return -1;
    std::ifstream in(summary);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // "100.00  0.001234  1  1234  5  total": the calls are the fourth figure.
        if (words.size() >= 4 && words.back() == "total") return std::stod(words[3]);
    }
    return -1;
}

}  // namespace
}  // namespace zel::bench

int main(int argc, char** argv) {
    using namespace zel::bench;
    int rounds = 5;
    std::vector<std::string> others;  // builds compared with the measured door in the same run
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        if (std::string(argv[i]) == "--door" && i + 1 < argc) doorBinary = argv[++i];
        if (std::string(argv[i]) == "--against" && i + 1 < argc) others.push_back(argv[++i]);
    }
    DoorDirectory big;
    big.Write("zel1.ANS", MegabyteOfArt());
    DoorDirectory demo;

    std::printf("1 MB screen file, door (%s) against cat into the same line, %d rounds "
                "(min / median / max):\n", doorBinary.c_str(), rounds);
    struct Case {
        const char* name;
        Line line;
        bool sysop;
        const char* goal;
    } cases[] = {
        {"socket caller", Line::Socket, false, "at most 2"},
        {"pty caller", Line::Pty, false, "at most 2"},
        {"socket caller, sysop's screen attached", Line::Socket, true, "at most 3"},
    };
    for (const Case& c : cases) {
        std::vector<double> door, cat, doorCpu;
        // Each other build's visits, taken between the two sides' of the same round.
        std::vector<std::vector<double>> other(others.size()), otherCpu(others.size());
        const auto visitOthers = [&](bool counted) {
            for (std::size_t k = 0; k < others.size(); ++k) {
                double cpu = 0;
                const double seconds = DoorSends(big, c.line, c.sysop, "", &cpu, others[k]);
                if (seconds < 0) throw std::runtime_error("a visit of " + others[k] + " failed");
                if (!counted) continue;
                other[k].push_back(seconds);
                otherCpu[k].push_back(cpu * 1000);
            }
        };
        bool warmedUp = false;
        const auto ratios = AlternatingRatios(
            rounds,
            [&] {
                double cpu = 0;
                door.push_back(DoorSends(big, c.line, c.sysop, "", &cpu));
                doorCpu.push_back(cpu * 1000);
                return door.back();
            },
            [&] {
                visitOthers(warmedUp);
                warmedUp = true;
                cat.push_back(CatSends(big, c.line));
                return cat.back();
            });
        door.erase(door.begin());  // the warm-up visits
        doorCpu.erase(doorCpu.begin());
        cat.erase(cat.begin());
        const auto milliseconds = [](std::vector<double> seconds) {
            for (double& value : seconds) value *= 1000;
            return seconds;
        };
        PrintFigure(std::string(c.name) + ": door", milliseconds(door), "ms");
        PrintFigure(std::string(c.name) + ": cat", milliseconds(cat), "ms");
        PrintRatio(std::string(c.name) + ": door / cat", ratios, c.goal);
        // Steadier than the wall time against a cat that takes a millisecond or two.
        PrintFigure(std::string(c.name) + ": door's processor time (visit)", doorCpu, "ms");
        for (std::size_t k = 0; k < others.size(); ++k) {
            std::vector<double> against;
            for (std::size_t round = 0; round < door.size(); ++round) {
                against.push_back(door[round] / other[k][round]);
            }
            const std::string name = std::string(c.name) + ": against " + std::to_string(k + 1);
            std::printf("%s: %s\n", name.c_str(), others[k].c_str());
            PrintFigure(name + ", its door", milliseconds(other[k]), "ms");
            PrintRatio(name + ", door / its door", against);
            PrintFigure(name + ", its processor time (visit)", otherCpu[k], "ms");
        }
    }

    std::vector<double> perMegabyte;
    for (int i = 0; i < 3; ++i) {
        const double withFile = SystemCallsOfVisit(big);
        const double without = SystemCallsOfVisit(demo);
        if (withFile < 0 || without < 0) break;
        perMegabyte.push_back(withFile - without);
    }
    if (perMegabyte.empty()) {
        std::printf("system calls per MB: not counted (strace is not installed)\n");
    } else {
        PrintFigure("system calls per MB of screen file", perMegabyte, "calls", "at most 1024");
    }
    return 0;
}
