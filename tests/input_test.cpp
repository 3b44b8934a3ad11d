// Key input driven in-process: the sysop's keys from the scripted keyboard, the caller's bytes
// from the recording link (the resident driver on a socket pair where the line must really
// go), time from the fake clock (every idle pass of a wait moves it one tick). Covers the hot
// keys under their settings, the merge of both keyboards, the line input's control characters
// and limits, the inactivity steps of the wait, a line lost just before it sleeps, and the tick
// pause.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doorlayer/doorinit.h"
#include "doorlayer/input.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"
#include "platform/linux/link_stream.h"
#include "tests/doorlayer_fixture.h"
#include "tests/support/process.h"

namespace zel {
namespace {

using test::CallerOptions;
using test::TestDoor;
using test::RowText;

const std::string kErase = "\b \b \b \b";
const std::string kLineEnd = "\r\n\x1b[40m";

std::size_t Count(const std::string& haystack, const std::string& needle) {
    std::size_t found = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++found;
    }
    return found;
}

// A caller with an hour left, on port 1.
const CallerOptions kHourLeft{.minutes = "60"};

// --- Hot keys ---

constexpr std::uint8_t kScanR = 19, kScanX = 45, kScanH = 35, kScanJ = 36, kScanC = 46;
constexpr std::uint8_t kScanQ = 16, kScanMinus = 130, kScanEquals = 131;

struct HotKeyCase {
    const char* name;
    std::uint8_t scan;
    std::function<void(TestDoor&)> setUp;
    bool ends;
    bool hangsUp;
    std::int32_t startTimeMove;
};

TEST(CheckSysopKeys, ActsOnEachHotKeyUnderItsSetting) {
    const auto set = [](int index, std::int16_t value) {
        return [=](TestDoor& v) { v.door->config[index] = value; };
    };
    const auto none = [](TestDoor&) {};
    const std::vector<HotKeyCase> cases = {
        {"Alt+R returns with index 12 at 1", kScanR, set(Setting::sysopExitKeys, 1), true, false,
         0},
        {"Alt+R does nothing with index 12 at 0", kScanR, set(Setting::sysopExitKeys, 0), false,
         false, 0},
        {"Alt+X returns with index 12 at 1", kScanX, set(Setting::sysopExitKeys, 1), true, false,
         0},
        {"Alt+X does nothing with index 12 at 2", kScanX, set(Setting::sysopExitKeys, 2), false,
         false, 0},
        {"Alt+H hangs up even with index 12 at 0", kScanH, set(Setting::sysopExitKeys, 0), true,
         true, 0},
        {"Alt+Q is swallowed", kScanQ, none, false, false, 0},
        {"Alt+minus takes a minute", kScanMinus, none, false, false, -60},
        {"Alt+minus does nothing with index 14 at 0", kScanMinus, set(Setting::sysopTimeKeys, 0),
         false, false, 0},
        {"Alt+minus does nothing with index 9 at 0", kScanMinus, set(Setting::showMinutes, 0),
         false, false, 0},
        {"Alt+= gives a minute", kScanEquals, none, false, false, 60},
        {"Alt+= does nothing with index 14 at 0", kScanEquals, set(Setting::sysopTimeKeys, 0),
         false, false, 0},
        {"Alt+C does nothing while chat runs", kScanC, set(Setting::chatRunning, 1), false, false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDoor v(kHourLeft);
        c.setUp(v);
        const std::int32_t startTime = v.door->clock.startTime();
        v.tp.keyboard.PressAlt(c.scan);
        EXPECT_EQ(v.EndsVisit([&] { CheckSysopKeys(*v.door); }), c.ends);
        EXPECT_EQ(v.DtrWasLowered(), c.hangsUp);
        EXPECT_EQ(v.door->clock.startTime() - startTime, c.startTimeMove);
        EXPECT_TRUE(v.tp.keyboard.Empty());  // every Alt key is taken, acted on or not
        if (!c.ends) {
            EXPECT_EQ(v.TakeSent(), "");
        }
    }
}

TEST(CheckSysopKeys, AltMinusShowsOneMinuteLessAtTheNextRefresh) {
    TestDoor v(kHourLeft);
    RefreshTime(*v.door);
    EXPECT_EQ(RowText(v.Screen(), 25).substr(71, 3), " 60");
    v.tp.keyboard.PressAlt(kScanMinus);
    CheckSysopKeys(*v.door);
    RefreshTime(*v.door);
    EXPECT_EQ(RowText(v.Screen(), 25).substr(71, 3), " 59");
}

TEST(CheckSysopKeys, AltEqualsRearmsTheLowTimeWarning) {
    TestDoor v(kHourLeft);
    v.door->supervision.NoteWarningGiven();
    v.tp.keyboard.PressAlt(kScanEquals);
    CheckSysopKeys(*v.door);
    EXPECT_FALSE(v.door->supervision.WarningGiven());
}

TEST(CheckSysopKeys, AltCStartsChatAndAltJTheShell) {
    TestDoor v(kHourLeft);
    v.tp.keyboard.PressAlt(kScanC);
    v.tp.keyboard.Type("\x1b");  // the sysop's ESC ends chat at once
    CheckSysopKeys(*v.door);
    EXPECT_NE(v.TakeSent().find("Sysop Chat Mode Entered..."), std::string::npos);
    EXPECT_EQ(v.door->config[Setting::chatRunning], 0);

    v.tp.keyboard.PressAlt(kScanJ);
    CheckSysopKeys(*v.door);
    EXPECT_EQ(v.tp.shell.runs, 1);
    EXPECT_FALSE(v.door->supervision.ShellActive());
    EXPECT_EQ(v.door->config[Setting::activityMark], 1);
}

TEST(CheckSysopKeys, HotKeysAreNotReadWhileTheShellRuns) {
    TestDoor v(kHourLeft);
    v.tp.shell.during = [&] {
        v.tp.keyboard.PressAlt(kScanH);
        CheckSysopKeys(*v.door);  // as if the door ran inside the shell
        EXPECT_FALSE(v.tp.keyboard.Empty());
    };
    v.tp.keyboard.PressAlt(kScanJ);
    // The Alt+H left waiting is acted on once the shell is over.
    EXPECT_TRUE(v.EndsVisit([&] { CheckSysopKeys(*v.door); CheckSysopKeys(*v.door); }));
    EXPECT_TRUE(v.DtrWasLowered());
}

TEST(CheckSysopKeys, AFailingShellLeavesTheHotKeysOn) {
    TestDoor v(kHourLeft);
    v.tp.shell.fails = true;
    v.tp.keyboard.PressAlt(kScanJ);
    EXPECT_THROW(CheckSysopKeys(*v.door), FileError);
    EXPECT_FALSE(v.door->supervision.ShellActive());
}

struct CarrierCase {
    const char* name;
    const char* comPort;
    std::int16_t carrierWatch;
    bool lost;
    bool endRequested;
    bool ends;
};

TEST(CheckSysopKeys, EndsOnAWatchedCarrierLossOrAnEndRequest) {
    const std::vector<CarrierCase> cases = {
        {"lost and watched", "1", 1, true, false, true},
        {"lost but not watched", "1", 0, true, false, false},
        {"present and watched", "1", 1, false, false, false},
        {"end requested, carrier not watched", "1", 0, false, true, true},
        {"local mode never loses the carrier", "0", 1, false, false, false},
        {"end requested in local mode", "0", 1, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDoor v({.comPort = c.comPort, .minutes = "60"});
        v.door->config[Setting::carrierWatch] = c.carrierWatch;
        if (v.HasLine()) v.Line().carrierLost = c.lost;
        v.tp.endRequests.requested = c.endRequested;
        const std::uint32_t before = v.tp.clock.ticks;
        EXPECT_EQ(v.EndsVisit([&] { CheckSysopKeys(*v.door); }), c.ends);
        if (c.ends) {
            EXPECT_EQ(v.tp.clock.ticks - before, 18u);  // the pause after the message
            if (v.HasLine()) {
                EXPECT_FALSE(v.DtrWasLowered());
            }
        }
    }
}

TEST(CheckSysopKeys, AHotKeyActsBeforeTheCarrierLossEndsTheVisit) {
    TestDoor v(kHourLeft);
    v.Line().carrierLost = true;
    const std::int32_t startTime = v.door->clock.startTime();
    v.tp.keyboard.PressAlt(kScanMinus);
    EXPECT_TRUE(v.EndsVisit([&] { CheckSysopKeys(*v.door); }));
    EXPECT_EQ(v.door->clock.startTime(), startTime - 60);
}

// --- Merging the keyboards ---

TEST(PollKey, TakesTheLocalKeyFirstAndOneKeyPerCall) {
    TestDoor v(kHourLeft);
    v.Line().CallerTypes("cd");
    v.tp.keyboard.Type("l");
    EXPECT_EQ(PollKey(*v.door), "l");
    EXPECT_EQ(PollKey(*v.door), "c");
    EXPECT_EQ(PollKey(*v.door), "d");
    EXPECT_EQ(PollKey(*v.door), "");
}

TEST(GetKey, GivesExtendedLocalKeysAsNulAndScanCode) {
    TestDoor v(kHourLeft);
    v.tp.keyboard.PressExtended(59);  // F1
    EXPECT_EQ(GetKey(*v.door), std::string("\0;", 2));
}

TEST(GetKey, NeverSeesAKeyTypedWithAltHeld) {
    TestDoor v(kHourLeft);
    // Three in a row: the key wait and the poll each take one, the third must not slip through.
    for (int i = 0; i < 3; ++i) v.tp.keyboard.PressAlt(kScanQ);
    v.tp.keyboard.Type("k");
    EXPECT_EQ(GetKey(*v.door), "k");
    EXPECT_TRUE(v.tp.keyboard.Empty());
}

TEST(GetKey, TheCallersBytesAreNeverHotKeys) {
    TestDoor v(kHourLeft);
    // ESC + "h" and NUL + the scan code of H, as a caller's terminal might send them.
    v.Line().CallerTypes(std::string("\x1bh\0#", 4));
    std::string keys;
    EXPECT_FALSE(v.EndsVisit([&] {
        for (int i = 0; i < 4; ++i) keys += GetKey(*v.door);
    }));
    EXPECT_EQ(keys, std::string("\x1bh\0#", 4));
    EXPECT_FALSE(v.DtrWasLowered());
}

// --- Line input ---

struct LineCase {
    const char* name;
    std::function<void(TestDoor&)> type;
    std::int16_t maxLength;
    std::string result;
    std::int16_t maxLengthAfter;
    std::string sent;
};

std::function<void(TestDoor&)> CallerTypes(std::string text) {
    return [text](TestDoor& v) { v.Line().CallerTypes(text); };
}

TEST(InputLine, HandlesEachControlCharacterAndTheLimit) {
    const std::vector<LineCase> cases = {
        {"six letters with room for five", CallerTypes("abcdef\r"), 5, "abcde", 5,
         "abcde" + kLineEnd},
        {"negative maximum upper-cases", CallerTypes("abc\r"), -10, "ABC", 10, "ABC" + kLineEnd},
        {"BS on an empty line sends nothing", CallerTypes("\bx\r"), 5, "x", 5, "x" + kLineEnd},
        {"BS takes one back", CallerTypes("ab\bc\r"), 5, "ac", 5, "ab" + kErase + "c" + kLineEnd},
        {"ESC after three takes back 21 bytes", CallerTypes("abc\x1b" "d\r"), 9, "d", 9,
         "abc" + kErase + kErase + kErase + "d" + kLineEnd},
        {"a caller's cursor key", CallerTypes("ab\x1b[A\r"), 9, "[A", 9,
         "ab" + kErase + kErase + "[A" + kLineEnd},
        {"NUL is ignored", CallerTypes(std::string("a\0b\r", 4)), 9, "ab", 9, "ab" + kLineEnd},
        {"DEL takes one back, as BS does", CallerTypes("ab\x7f" "c\r"), 5, "ac", 5,
         "ab" + kErase + "c" + kLineEnd},
        {"DEL on an empty line sends nothing", CallerTypes("\x7fx\r"), 5, "x", 5, "x" + kLineEnd},
        {"controls a line has no use for are neither shown nor kept",
         CallerTypes("a\fb\tc\x0e" "d\x01\x1f\a\n\r"), 9, "abcd", 9, "abcd" + kLineEnd},
        {"a dropped control costs no place", CallerTypes("ab\tc\r"), 3, "abc", 3, "abc" + kLineEnd},
        {"CR on an empty line", CallerTypes("\r"), 9, "", 9, kLineEnd},
        {"a BS after the limit takes back the last kept key", CallerTypes("abc\bd\r"), 2, "ad", 2,
         "ab" + kErase + "d" + kLineEnd},
        {"extended key with one place left lands one past the limit",
         [](TestDoor& v) {
             v.tp.keyboard.Type("abcd");
             v.tp.keyboard.PressExtended(72);
             v.tp.keyboard.Type("e\r");
         },
         5, std::string("abcd\0H", 6), 5, std::string("abcd\0H", 6) + kLineEnd},
        {"extended key on a full line is ignored",
         [](TestDoor& v) {
             v.tp.keyboard.Type("ab");
             v.tp.keyboard.PressExtended(72);
             v.tp.keyboard.Type("\r");
         },
         2, "ab", 2, "ab" + kLineEnd},
        {"upper-case mode leaves other bytes alone", CallerTypes("z{\xe1\r"), -5, "Z{\xe1", 5,
         "Z{\xe1" + kLineEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDoor v(kHourLeft);
        c.type(v);
        std::string result = "left over";
        std::int16_t maxLength = c.maxLength;
        InputLine(*v.door, "", "", result, maxLength);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(maxLength, c.maxLengthAfter);
        EXPECT_EQ(v.TakeSent(), c.sent);
        EXPECT_TRUE(v.Line().inbound.empty());
    }
}

TEST(InputLine, PaintsTheFieldAfterThePrompt) {
    TestDoor v(kHourLeft);
    v.Line().CallerTypes("\r");
    std::string result;
    std::int16_t maxLength = 78;
    InputLine(*v.door, "Headline: ", "\x1b[44m", result, maxLength);
    EXPECT_EQ(v.TakeSent(), "Headline: \x1b[44m" + std::string(78, ' ') + "\x1b[78D" + kLineEnd);
}

TEST(InputLine, TheLowestMaximumBecomesTheHighest) {
    TestDoor v(kHourLeft);
    v.Line().CallerTypes("\r");
    std::string result;
    std::int16_t maxLength = INT16_MIN;
    InputLine(*v.door, "", "", result, maxLength);
    EXPECT_EQ(maxLength, INT16_MAX);
}

// --- Inactivity inside the key wait ---

struct InactivityCase {
    const char* name;
    std::int32_t keyAfter;  // ticks after the mark's clock second began; -1 for no key
    std::uint32_t restartAt;  // ticks after it at which chat "ends"; 0 for none
    std::size_t warnings;
    bool ends;
};

TEST(WaitForKey, WarnsAfter91ClockSecondsAndHangsUpAfter121) {
    const std::vector<InactivityCase> cases = {
        {"a key after 90 seconds", 91 * 18, 0, 0, false},
        {"a key just after 91 seconds", 91 * 18 + 1, 0, 1, false},
        {"a key after 121 seconds", 121 * 18, 0, 1, false},
        {"a key just after 121 seconds", 121 * 18 + 1, 0, 1, true},
        {"no key", -1, 0, 1, true},
        {"a restart gives a new mark but no second warning", 215 * 18, 100 * 18, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDoor v(kHourLeft);
        const std::uint32_t base = v.tp.clock.ticks / 18 * 18;
        if (c.keyAfter >= 0) {
            v.tp.keyboard.PressAt(base + static_cast<std::uint32_t>(c.keyAfter), BiosKey{'k', 0});
        }
        if (c.restartAt != 0) {
            v.tp.keyboard.At(base + c.restartAt,
                             [&v] { v.door->config[Setting::activityMark] = 1; });
        }
        EXPECT_EQ(v.EndsVisit([&] { WaitForKey(*v.door); }), c.ends);
        const std::string sent = v.TakeSent();
        EXPECT_EQ(Count(sent, v.door->text[Slot::inactivityWarning]), c.warnings);
        EXPECT_EQ(Count(sent, "\a"), c.warnings);
        EXPECT_EQ(Count(sent, v.door->text[Slot::inactivityHangUp]), c.ends ? 1u : 0u);
        EXPECT_EQ(v.DtrWasLowered(), c.ends);
        EXPECT_EQ(v.door->config[Setting::activityMark], 0);
    }
}

TEST(WaitForKey, CountsOnAcrossMidnight) {
    TestDoor v(kHourLeft);
    v.tp.clock.ticks = test::kTicksPerDay - 50 * 18;  // 50 clock seconds before midnight
    StartClock(*v.door);
    EXPECT_TRUE(v.EndsVisit([&] { WaitForKey(*v.door); }));
    EXPECT_EQ(Count(v.TakeSent(), v.door->text[Slot::inactivityHangUp]), 1u);
    // 121 seconds after the mark is 71 seconds into the new day; then the two pauses.
    EXPECT_GE(v.tp.clock.ticks, 71u * 18);
    EXPECT_LE(v.tp.clock.ticks, 72u * 18 + 54 + 55);
}

TEST(WaitForKey, EveryWaitMayWarnOnce) {
    TestDoor v(kHourLeft);
    const std::uint32_t base = v.tp.clock.ticks / 18 * 18;
    v.tp.keyboard.PressAt(base + 100 * 18, BiosKey{'a', 0});
    EXPECT_EQ(GetKey(*v.door), "a");
    v.tp.keyboard.PressAt(base + 200 * 18, BiosKey{'b', 0});
    EXPECT_EQ(GetKey(*v.door), "b");
    EXPECT_EQ(Count(v.TakeSent(), v.door->text[Slot::inactivityWarning]), 2u);
}

// The resident driver over a socket pair, where the caller's line must really go for the wait.
class SocketLineDrivers final : public LinkDrivers {
public:
    explicit SocketLineDrivers(int doorEnd) : doorEnd(doorEnd) {}
    std::unique_ptr<Link> OpenFossil(int) override {
        return std::make_unique<StreamLink>(doorEnd, doorEnd);
    }
    std::unique_ptr<Link> OpenUart(int, int, int) override { return nullptr; }

private:
    int doorEnd;
};

// A caller who hangs up while a screen is still going out, just after the wait has looked at
// the line: the flush before the sleep finds the line gone, and no handle is left to wake the
// door for it. The wait must still end the visit at the next tick, not at its next time mark a
// minute on, with the node held for nobody until then.
TEST(WaitForKey, ALineThatGoesJustBeforeTheSleepEndsTheVisitAtTheNextTick) {
    test::SocketPair line = test::OpenSocketPair();
    test::TestPlatform tp;
    SocketLineDrivers drivers(line.door.get());
    Platform platform{tp.screen,  tp.clock,     tp.keyboard,    drivers, tp.files, tp.shell,
                      tp.console, tp.timeSlice, tp.endRequests, tp.log};
    Door door(platform);
    const CallerInfo caller{"Jane Doe", "2400 Baud", "1", "1", "60"};
    DoorInit(door, BuildDoorText(DoorColor::ForGraphics(caller.graphics), caller),
             StartUpDoorConfig(), 0, 0, 0);
    // Half of what the driver's queue holds: more than the line takes before the caller has
    // read any of it.
    Print(door, std::string(links::OutputQueue::kCapacity / 2, 'x'));
    ASSERT_GT(LinkOutputPending(door), 0u) << "the screen is still going out";

    const std::uint32_t dropped = tp.clock.ticks;
    // The wait's first look at the sysop's keys comes right after its look at the line.
    tp.keyboard.At(dropped, [&] { line.test.Reset(); });
    std::optional<std::uint32_t> shownAt;
    tp.console.onPaint = [&] {
        if (!shownAt && RowText(test::DrawnScreen(door), 25).find("No Carrier") != std::string::npos) {
            shownAt = tp.clock.ticks;
        }
    };
    EXPECT_TRUE(TestDoor::EndsVisit([&] { WaitForKey(door); }));
    EXPECT_EQ(door.supervision.End(), VisitEnd::CarrierLost);
    ASSERT_TRUE(shownAt.has_value());
    EXPECT_LE(*shownAt - dropped, 1u);
}

// --- Tick pause ---

TEST(WaitTicks, WaitsForTheCountsSizeAndReadsNoKeys) {
    const std::vector<std::pair<std::int16_t, std::uint32_t>> cases = {
        {18, 18}, {-18, 18}, {0, 0}, {1, 1}, {300, 300}};
    for (const auto& [count, ticks] : cases) {
        SCOPED_TRACE(count);
        TestDoor v(kHourLeft);
        v.tp.keyboard.Type("k");
        const std::uint32_t before = v.tp.clock.ticks;
        WaitTicks(*v.door, count);
        EXPECT_EQ(v.tp.clock.ticks - before, ticks);
        EXPECT_FALSE(v.tp.keyboard.Empty());
    }
}

// A pause follows a message: what was sent must reach the caller, and the sysop's terminal
// must show it, before the door sits still; every pass of a key wait flushes likewise.
TEST(WaitTicks, FlushesTheLineAndPaintsTheSysopsScreenFirst) {
    TestDoor v(kHourLeft);
    const int flushes = v.Line().flushes, paints = v.tp.console.paints;
    WaitTicks(*v.door, 5);
    EXPECT_EQ(v.Line().flushes, flushes + 1);
    EXPECT_EQ(v.tp.console.paints, paints + 1);
    WaitTicks(*v.door, 0);
    EXPECT_EQ(v.Line().flushes, flushes + 1) << "no pause, nothing to show";

    v.tp.keyboard.PressAt(v.tp.clock.ticks + 3, BiosKey{'k', 0});
    const int releases = v.tp.timeSlice.releases;
    WaitForKey(*v.door);
    EXPECT_GE(v.tp.timeSlice.releases, releases + 1);
    EXPECT_EQ(v.Line().flushes - (flushes + 1), v.tp.timeSlice.releases - releases)
        << "one flush before every release of the wait";
}

}  // namespace
}  // namespace zel
