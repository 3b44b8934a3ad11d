// The real door on slow lines and on a caller who stops reading: a key stops a long intro
// within about a second of line time and the first prompt then arrives whole and waits for its
// own answer; SIGTERM and SIGHUP end a visit whose caller no longer takes anything, at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/doorrun.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kSlowLine = 2400;  // bytes a second the slow caller takes
const std::string kFirstPrompt = "to return to BBS.";

// Numbered lines of 80 bytes with their CR LF, far more than any buffer on the way holds.
std::string LongIntro(int lines) {
    std::string intro;
    for (int n = 1; n <= lines; ++n) {
        char line[96];
        std::snprintf(line, sizeof line, "Intro line %04d ", n);
        std::string text(line);
        text.append(78 - text.size(), '.');
        intro += text + "\r\n";
    }
    return intro;
}

std::size_t CountOf(const std::string& bytes, const std::string& what) {
    std::size_t count = 0;
    for (auto at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++count;
    return count;
}

class SlowLine : public ::testing::TestWithParam<CallerLine> {
protected:
    SlowLine() {
        CopyDemo(dir);
        // Colour and plain alike: whichever the door picks is the long one.
        dir.Write("zel1.ANS", LongIntro(800));
        dir.Write("zel1.ASC", LongIntro(800));
    }
    ScratchDir dir;
};

TEST_P(SlowLine, AKeyStopsTheIntroAndTheFirstPromptWaitsForItsOwnAnswer) {
    DoorRunOptions options;
    options.line = GetParam();
    options.callerBytesPerSecond = kSlowLine;
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives("Intro line 0010")) << Printable(door.CallerBytes());

    door.CallerTypes("N");
    const std::size_t atKey = door.CallerBytes().size();
    ASSERT_TRUE(door.CallerReceives(kFirstPrompt, atKey)) << Printable(door.CallerBytes());
    const std::string got = door.CallerBytes();
    const std::size_t promptAt = got.find("Press {", atKey);
    ASSERT_NE(promptAt, std::string::npos);
    // What was already on its way when the key came: about a second of the line at the most.
    // A pseudo-terminal's reading side keeps a buffer of its own (4 KB) that no purge from the
    // door's side reaches; that much more may still come there.
    const std::size_t beyondReach = GetParam() == CallerLine::Pty ? 4096 : 0;
    EXPECT_LE(promptAt - atKey, static_cast<std::size_t>(kSlowLine) + 400 + beyondReach)
        << "the intro ran on for " << promptAt - atKey << " bytes after the key";
    EXPECT_EQ(got.find("Intro line", promptAt), std::string::npos) << "nothing of it after";
    EXPECT_EQ(CountOf(got, kFirstPrompt), 1u);

    // The prompt was not answered by the key that stopped the intro: it waits for its own.
    EXPECT_FALSE(door.CallerWaitFor([&](const std::string& all) { return all.size() > got.size(); },
                                    1500ms))
        << Printable(door.CallerBytes().substr(got.size()));
    EXPECT_TRUE(door.Running());
    door.CallerTypes("N");
    EXPECT_EQ(door.ExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, SlowLine, ::testing::Values(CallerLine::Socket, CallerLine::Pty),
                         [](const auto& info) { return std::string(CallerLineName(info.param)); });

struct StoppedCase {
    CallerLine line;
    int signal;
};

class StoppedReader : public ::testing::TestWithParam<StoppedCase> {
protected:
    StoppedReader() {
        CopyDemo(dir);
        dir.Write("zel1.ANS", LongIntro(20000));
    }
    ScratchDir dir;
};

// The caller's line stays open but takes nothing more: the door sits with a full queue, and an
// end request from the BBS still ends the visit within a second or so (the pause that follows
// the lost line's message is 18 ticks).
TEST_P(StoppedReader, AnEndRequestEndsTheVisitAtOnce) {
    const StoppedCase param = GetParam();
    DoorRunOptions options;
    options.line = param.line;
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives("Intro line 0100")) << Printable(door.CallerBytes());
    door.CallerReading(false);
    // Long enough for the door to fill every buffer on the way and wait for the line.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(door.Running());

    const auto asked = SteadyClock::now();
    door.Signal(param.signal);
    const int status = door.ExitStatus(10s);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - asked).count();
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 3.0);
    RecordProperty("seconds_to_exit", std::to_string(seconds));
    std::printf("%s, %s: exit %.3f s after the signal\n", CallerLineName(param.line),
                param.signal == SIGTERM ? "SIGTERM" : "SIGHUP", seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StoppedReader,
    ::testing::Values(StoppedCase{CallerLine::Socket, SIGTERM}, StoppedCase{CallerLine::Pty, SIGTERM},
                      StoppedCase{CallerLine::Pipes, SIGTERM}, StoppedCase{CallerLine::Socket, SIGHUP}),
    [](const auto& info) {
        return std::string(CallerLineName(info.param.line)) +
               (info.param.signal == SIGTERM ? "Term" : "Hup");
    });

}  // namespace
}  // namespace zel::test
