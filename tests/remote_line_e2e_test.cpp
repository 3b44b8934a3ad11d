// The caller's line going away under the real door, and the BBS ending the visit: the test
// drops its end of the line at a prompt and in the middle of a screen file, sends SIGTERM and
// SIGHUP, and has the sysop hang up. Each visit ends with exit status 0, the terminals as the
// door found them and nothing on standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstring>
#include <chrono>
#include <string>

#include "tests/support/doorrun.h"
#include "tests/support/localnode.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The drop is seen within a second or so (the pause after the message is 18 ticks); a door
// that missed it would wait for the inactivity limit, two minutes.
constexpr auto kSoonAfterTheDrop = 10s;

// A screen file far larger than any line buffer, so the door is still sending it when the
// caller goes.
std::string LargeScreenFile() {
    std::string art;
    while (art.size() < 8u << 20) art += "\x1b[1;34m\xb0\xb1\xb2\xdb Zelgarth \xdb\xb2\xb1\xb0\r\n";
    return art;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

struct DropCase {
    CallerLine line;
    bool sysop;
    bool duringScreenFile;
};

class CarrierLoss : public ::testing::TestWithParam<DropCase> {
protected:
    CarrierLoss() { CopyDemo(dir); }
    ScratchDir dir;
};

TEST_P(CarrierLoss, DroppedLineEndsTheVisitAtOnce) {
    const DropCase param = GetParam();
    if (param.duringScreenFile) dir.Write("zel1.ANS", LargeScreenFile());
    DoorRun door(dir, {param.line, true, param.sysop, {}});
    if (param.duringScreenFile) {
        ASSERT_TRUE(door.CallerWaitFor([](const std::string& got) { return got.size() > 256u << 10; }));
    } else {
        ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    }

    const auto dropped = SteadyClock::now();
    door.HangUpCaller();
    EXPECT_EQ(door.ExitStatus(kSoonAfterTheDrop), 0);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - dropped).count();
    EXPECT_LT(seconds, 10.0);
    if (param.duringScreenFile) {
        EXPECT_EQ(door.CallerBytes().find("to return to BBS."), std::string::npos);
    }
    if (door.HasSysop()) {
        EXPECT_TRUE(door.SysopReceives("Returning to BBS..."));
        if (param.line != CallerLine::Serial) {
            EXPECT_TRUE(SameSettings(*door.SysopPtySettings(), door.SysopPtyFound()));
        }
    }
    EXPECT_EQ(door.StandardError(), "");
}

std::string DropName(const ::testing::TestParamInfo<DropCase>& info) {
    return std::string(CallerLineName(info.param.line)) + (info.param.sysop ? "WithSysop" : "") +
           (info.param.duringScreenFile ? "DuringScreenFile" : "AtPrompt");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CarrierLoss,
    ::testing::Values(DropCase{CallerLine::Socket, false, false},
                      DropCase{CallerLine::Socket, true, false},
                      DropCase{CallerLine::Socket, false, true},
                      DropCase{CallerLine::Pty, false, false},
                      DropCase{CallerLine::Pty, true, true},
                      // A pipe whose reader has gone: the write fails, and SIGPIPE must not
                      // end the door (it starts with SIGPIPE at its default).
                      DropCase{CallerLine::Pipes, false, false},
                      DropCase{CallerLine::Pipes, false, true},
                      DropCase{CallerLine::Serial, true, false},
                      DropCase{CallerLine::Serial, true, true}),
    DropName);

struct SignalCase {
    CallerLine line;
    int sig;
};

class EndRequest : public ::testing::TestWithParam<SignalCase> {
protected:
    EndRequest() { CopyDemo(dir); }
    ScratchDir dir;
};

TEST_P(EndRequest, SignalFromTheBbsEndsTheVisitAndRestoresTheTerminals) {
    const SignalCase param = GetParam();
    DoorRun door(dir, {param.line, true, true, {}});
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    // Wait in the line input, where the caller's pty is surely in raw mode.
    door.CallerTypes("y");
    ASSERT_TRUE(door.CallerReceives("Add your own Headline."));
    door.CallerTypes("a");
    ASSERT_TRUE(door.CallerReceives("[78D"));
    ASSERT_TRUE(door.SysopSees("ENTER/RETURN"));

    door.Signal(param.sig);
    EXPECT_EQ(door.ExitStatus(kSoonAfterTheDrop), 0);
    EXPECT_TRUE(door.SysopReceives("Returning to BBS..."));
    if (param.line == CallerLine::Pty || param.line == CallerLine::Serial) {
        const auto settings = door.CallerPtySettings();
        ASSERT_TRUE(settings.has_value());
        termios expected = door.CallerPtyFound();
        // The serial driver leaves HUPCL off, so a later close keeps the line up.
        if (param.line == CallerLine::Serial) expected.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        EXPECT_TRUE(SameSettings(*settings, expected));
    }
    const auto sysopSettings = door.SysopPtySettings();
    ASSERT_TRUE(sysopSettings.has_value());
    EXPECT_TRUE(SameSettings(*sysopSettings, door.SysopPtyFound()));
    EXPECT_EQ(door.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequest,
                         ::testing::Values(SignalCase{CallerLine::Pty, SIGTERM},
                                           SignalCase{CallerLine::Pty, SIGHUP},
                                           SignalCase{CallerLine::Socket, SIGTERM},
                                           SignalCase{CallerLine::Socket, SIGHUP},
                                           SignalCase{CallerLine::Serial, SIGTERM},
                                           SignalCase{CallerLine::Serial, SIGHUP},
                                           SignalCase{CallerLine::Pty, SIGQUIT},
                                           SignalCase{CallerLine::Pty, SIGUSR1},
                                           SignalCase{CallerLine::Socket, SIGALRM},
                                           SignalCase{CallerLine::Serial, SIGXCPU}),
                         [](const auto& info) {
                             std::string name = sigabbrev_np(info.param.sig);
                             for (char& ch : name) ch = static_cast<char>(std::tolower(ch));
                             return std::string(CallerLineName(info.param.line)) + "Sig" + name;
                         });

class SysopHangUp : public ::testing::TestWithParam<CallerLine> {
protected:
    SysopHangUp() { CopyDemo(dir); }
    ScratchDir dir;
};

// On a socket or the BBS's pty the hang-up ends the connection: the caller's end sees it
// closed while the door still holds DTR low. On a serial line DTR goes down and up again and
// the device stays the BBS's, in the settings found.
TEST_P(SysopHangUp, AltHEndsTheConnectionAndTheVisit) {
    const CallerLine line = GetParam();
    DoorRun door(dir, {line, true, true, {}});
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    ASSERT_TRUE(door.SysopSees("to return to BBS."));
    const std::size_t before = door.CallerBytes().size();

    door.SysopTypes("\x1bh");
    if (line == CallerLine::Serial) {
        EXPECT_EQ(door.ExitStatus(), 0);
        const auto settings = door.CallerPtySettings();
        ASSERT_TRUE(settings.has_value());
        termios expected = door.CallerPtyFound();
        expected.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        EXPECT_TRUE(SameSettings(*settings, expected));
    } else {
        EXPECT_TRUE(door.CallerLineEnds());
        EXPECT_EQ(door.ExitStatus(), 0);
    }
    // Nothing reaches the caller after the hang-up but the colour reset, if anything.
    const std::string after = door.CallerBytes().substr(before);
    EXPECT_TRUE(after.empty() || after == "\x1b[0m") << after;
    EXPECT_TRUE(door.SysopReceives("Returning to BBS..."));
    EXPECT_EQ(door.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, SysopHangUp,
                         ::testing::Values(CallerLine::Socket, CallerLine::Pty, CallerLine::Serial),
                         [](const auto& info) { return std::string(CallerLineName(info.param)); });

// The sysop sees the message that stands on the status row during the pause that follows it:
// " Hanging Up..." for the 55 ticks of DTR low, "No Carrier, Communication Lost." for the 18
// ticks after a drop.
TEST(SysopStatusRow, MessageBeforeAPauseIsPainted) {
    ScratchDir dir;
    CopyDemo(dir);
    {
        DoorRun door(dir, {CallerLine::Socket, true, true, {}});
        ASSERT_TRUE(door.SysopSees("to return to BBS."));
        door.SysopTypes("\x1bh");
        EXPECT_EQ(door.ExitStatus(), 0);
        EXPECT_TRUE(door.SysopReceives("Hanging Up...", 2s));
    }
    DoorRun door(dir, {CallerLine::Socket, true, true, {}});
    ASSERT_TRUE(door.SysopSees("to return to BBS."));
    door.HangUpCaller();
    EXPECT_EQ(door.ExitStatus(), 0);
    EXPECT_TRUE(door.SysopReceives("No Carrier, Communication Lost.", 2s));
}

}  // namespace
}  // namespace zel::test
