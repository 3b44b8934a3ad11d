// Many nodes adding headlines to one data file as fast as they can: 8 and then 32 real doors,
// each with its caller on a socket and no sysop's screen, all in one directory, are started
// first (outside the timed part) and then each goes through the entry screen and confirms a
// headline, again and again. Counted: every "Error 70" (and "Error 55") prompt a caller gets,
// answered with C as a caller would; timed: each append, from the caller's Y at "Is this
// correct?" to the menu under the next headline screen (the append and the read after it). Each round runs this build and, when --door
// names one, another build of the door alternately; prints min / median / max over the rounds
// of the prompts per append and of the p99 time per append.
// Usage: append_bench [--rounds N] [--each N] [--door PATH]   (3 rounds, 25 headlines a door)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/doorrun.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPatience = 60s;

// What one door's caller met.
struct CallerTally {
    int appends = 0;
    int prompts = 0;  // Error 70 or Error 55, each answered with C
    std::vector<double> appendMs;
    std::string failure;
};

// One door and its caller's end of the line.
struct Node {
    SocketPair line;
    std::unique_ptr<Child> door;
};

// The caller's side of one door: reads what arrives and answers each screen in turn.
class Caller {
public:
    Caller(const Fd& line, int node, int each) : line(line), node(node), each(each) {}

    CallerTally Run() {
        if (!WaitFor("to Read Headlines")) return Fail("no first prompt");
        Send("Y");
        if (!WaitFor("Add your own Headline.")) return Fail("no menu");
        for (int i = 0; i < each; ++i) {
            Send("A");
            if (!WaitFor("ENTER/RETURN")) return Fail("no entry screen");
            Send("Node " + std::to_string(node) + " adds headline " + std::to_string(i) + "\r");
            if (!WaitFor("Is this correct?")) return Fail("no confirmation");
            const auto start = Clock::now();
            Send("Y");
            // The append, then the next headline screen read from the file, then its menu.
            if (!WaitFor("Add your own Headline.")) return Fail("no menu after the append");
            tally.appendMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            ++tally.appends;
        }
        Send("N");
        return tally;
    }

private:
    CallerTally Fail(const std::string& what) {
        tally.failure = "node " + std::to_string(node) + ": " + what;
        return tally;
    }

    void Send(const std::string& keys) { line.WriteAll(keys); }

    // Reads until `text` arrives after what was already looked at; a retry prompt met on the
    // way is counted and answered.
    bool WaitFor(const std::string& text) {
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            for (;;) {
                const std::size_t retry = FirstRetry();
                const std::size_t found = received.find(text, looked);
                if (retry != std::string::npos && (found == std::string::npos || retry < found)) {
                    // The prompt's C is answered once its line is complete.
                    const std::size_t asked = received.find("continue", retry);
                    if (asked == std::string::npos) break;
                    ++tally.prompts;
                    looked = asked;
                    Send("C");
                    continue;
                }
                if (found != std::string::npos) {
                    looked = found + text.size();
                    return true;
                }
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd handle{line.get(), POLLIN, 0};
            if (poll(&handle, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[8192];
            const ssize_t got = read(line.get(), buffer, sizeof buffer);
            if (got <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::size_t FirstRetry() const {
        const std::size_t error70 = received.find("Error 70.", looked);
        const std::size_t error55 = received.find("Error 55.", looked);
        return std::min(error70, error55);
    }

    const Fd& line;
    int node;
    int each;
    std::string received;
    std::size_t looked = 0;
    CallerTally tally;
};

struct RoundResult {
    int appends = 0;
    int prompts = 0;
    double p50 = 0, p99 = 0, max = 0;
    std::string failure;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

RoundResult RunRound(const std::string& door, int doors, int each) {
    ScratchDir dir;
    CopyDemo(dir);
    // Plain text: the prompts are found without colours between their words.
    dir.Write("DOOR.SYS", DoorSysFile(false, 60, "BENCH CALLER"));
    const Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));

    // Every door is started, and waits at its first prompt, before the clock runs.
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < doors; ++i) {
        auto node = std::make_unique<Node>();
        node->line = OpenSocketPair();
        ChildLaunch launch;
        launch.argv = {door, "door.sys"};
        launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = node->line.door.get();
        launch.stderrFd = null.get();
        node->door = std::make_unique<Child>(launch);
        node->line.door.Reset();
        nodes.push_back(std::move(node));
    }

    std::vector<CallerTally> tallies(static_cast<std::size_t>(doors));
    std::vector<std::thread> callers;
    for (int i = 0; i < doors; ++i) {
        callers.emplace_back([&, i] {
            Caller caller(nodes[static_cast<std::size_t>(i)]->line.test, i + 1, each);
            tallies[static_cast<std::size_t>(i)] = caller.Run();
        });
    }
    for (auto& caller : callers) caller.join();

    RoundResult result;
    std::vector<double> times;
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        const CallerTally& tally = tallies[i];
        if (!tally.failure.empty() && result.failure.empty()) result.failure = tally.failure;
        result.appends += tally.appends;
        result.prompts += tally.prompts;
        times.insert(times.end(), tally.appendMs.begin(), tally.appendMs.end());
        if (nodes[i]->door->Wait(30s) != 0 && result.failure.empty()) {
            result.failure = "node " + std::to_string(i + 1) + " did not end with status 0";
        }
    }
    result.p50 = Percentile(times, 0.50);
    result.p99 = Percentile(times, 0.99);
    result.max = Percentile(times, 1.0);
    return result;
}

struct Spread {
    double min, median, max;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

struct Side {
    std::string name;
    std::string door;
    std::vector<double> promptsPerAppend, p99, p50;
};

}  // namespace
}  // namespace zel::test

int main(int argc, char** argv) {
    using namespace zel::test;
    int rounds = 3, each = 25;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--each" && i + 1 < argc) each = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--door" && i + 1 < argc) other = argv[++i];
        else {
            std::fprintf(stderr, "usage: append_bench [--rounds N] [--each N] [--door PATH]\n");
            return 2;
        }
    }
    for (const int doors : {8, 32}) {
        std::vector<Side> sides = {{"this build", ZEL_DOOR_BINARY, {}, {}, {}}};
        if (!other.empty()) sides.insert(sides.begin(), Side{"--door " + other, other, {}, {}, {}});
        for (int round = 0; round < rounds; ++round) {
            for (Side& side : sides) {
                const RoundResult result = RunRound(side.door, doors, each);
                if (!result.failure.empty()) {
                    std::fprintf(stderr, "%s, %d doors: %s\n", side.name.c_str(), doors, result.failure.c_str());
                    return 1;
                }
                side.promptsPerAppend.push_back(static_cast<double>(result.prompts) / result.appends);
                side.p99.push_back(result.p99);
                side.p50.push_back(result.p50);
            }
        }
        std::printf("%d doors, %d appends each, %d rounds (min / median / max over the rounds)\n", doors,
                    each, rounds);
        for (const Side& side : sides) {
            const Spread prompts = SpreadOf(side.promptsPerAppend);
            const Spread p99 = SpreadOf(side.p99);
            const Spread p50 = SpreadOf(side.p50);
            std::printf("  %-40s prompts per append %.3f / %.3f / %.3f   p99 ms %.1f / %.1f / %.1f   p50 ms %.1f / %.1f / %.1f\n",
                        side.name.c_str(), prompts.min, prompts.median, prompts.max, p99.min, p99.median,
                        p99.max, p50.min, p50.median, p50.max);
        }
        std::fflush(stdout);
    }
    return 0;
}
