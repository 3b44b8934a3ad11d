// The real door on slow lines and on a caller who stops reading: a key stops an intro within
// about a second of line time, whether the intro is still being sent or only still arriving,
// and the first prompt then arrives whole and waits for its own answer; SIGTERM and SIGHUP end a visit whose caller no longer takes anything, at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

struct IntroCase {
    CallerLine line;
    int kilobytes;  // the intro's size
    char key;       // what the caller presses while it is still arriving
};

class SlowLine : public ::testing::TestWithParam<IntroCase> {
protected:
    SlowLine() {
        CopyDemo(dir);
        // Colour and plain alike: whichever the door picks is the one of this size.
        const std::string intro = LongIntro(GetParam().kilobytes * 1024 / 80);
        dir.Write("zel1.ANS", intro);
        dir.Write("zel1.ASC", intro);
    }
    ScratchDir dir;
};

// Whatever the intro's size (all of it still in the door's queue, or already handed to the
// kernel when the key comes), the key is the intro's: it stops what is left of it, and the
// first prompt then arrives whole and waits for its own answer.
TEST_P(SlowLine, AKeyStopsTheIntroAndTheFirstPromptWaitsForItsOwnAnswer) {
    const IntroCase param = GetParam();
    DoorRunOptions options;
    options.line = param.line;
    options.callerBytesPerSecond = kSlowLine;
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives("Intro line 0010")) << Printable(door.CallerBytes());

    door.CallerTypes(std::string(1, param.key));
    const std::size_t atKey = door.CallerBytes().size();
    ASSERT_TRUE(door.CallerReceives(kFirstPrompt, atKey)) << Printable(door.CallerBytes());
    const std::string got = door.CallerBytes();
    const std::size_t promptAt = got.find("Press {", atKey);
    ASSERT_NE(promptAt, std::string::npos);
    // What was already on its way when the key came: about a second of the line at the most
    // (the window the line held, and the one moved on while the piece in progress waited).
    const std::size_t afterKey = promptAt - atKey;
    EXPECT_LE(afterKey, static_cast<std::size_t>(kSlowLine) + 400)
        << "the intro ran on for " << afterKey << " bytes after the key";
    RecordProperty("bytes_after_key", std::to_string(afterKey));
    std::printf("%s, %d KB, %c: %zu bytes after the key\n", CallerLineName(param.line),
                param.kilobytes, param.key, afterKey);
    EXPECT_EQ(got.find("Intro line", promptAt), std::string::npos) << "nothing of it after";
    EXPECT_EQ(CountOf(got, kFirstPrompt), 1u);

    // The prompt was not answered by the key that stopped the intro: it waits for its own (N
    // did not end the visit, Y did not bring the headlines).
    EXPECT_FALSE(door.CallerWaitFor([&](const std::string& all) { return all.size() > got.size(); },
                                    1500ms))
        << Printable(door.CallerBytes().substr(got.size()));
    EXPECT_TRUE(door.Running());
    if (param.key == 'Y') {
        door.CallerTypes("Y");
        EXPECT_TRUE(door.CallerReceives("HEADLINES FROM THE DAY BEFORE", got.size()));
    }
    door.CallerTypes("N");
    EXPECT_EQ(door.ExitStatus(), 0);
}

std::vector<IntroCase> IntroCases() {
    std::vector<IntroCase> cases;
    for (CallerLine line : {CallerLine::Socket, CallerLine::Pty}) {
        for (int kilobytes : {2, 6, 16, 48}) {
            for (char key : {'N', 'Y'}) cases.push_back({line, kilobytes, key});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lines, SlowLine, ::testing::ValuesIn(IntroCases()), [](const auto& info) {
    return std::string(CallerLineName(info.param.line)) + std::to_string(info.param.kilobytes) +
           "KbKey" + info.param.key;
});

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
