// The waits of the caller's line, in-process on the test clock: a send that finds no room
// keeps the visit supervised (inactivity of a line that takes nothing, end requests, the hot
// keys), a slow line that keeps moving is no inactivity, and a key wait counts from the moment
// what was sent before it has gone out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "doorlayer/input.h"
#include "doorlayer/linewait.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/wait.h"
#include "tests/doorlayer_fixture.h"

namespace zel {
namespace {

using test::CallerOptions;
using test::TestDoor;

const CallerOptions kHourLeft{.minutes = "60"};
constexpr std::uint8_t kScanH = 35;
constexpr std::uint8_t kScanC = 46;
constexpr std::uint32_t kTicksPerSecond = 18;

std::uint32_t SecondsSince(const TestDoor& v, std::uint32_t tick) {
    return (v.tp.clock.ticks - tick) / kTicksPerSecond;
}

// The tick of the first send that holds `text`, or 0.
std::uint32_t TickOfSend(TestDoor& v, const std::string& text) {
    for (const auto& event : v.watching.events) {
        if (event.op == "send" && event.data.find(text) != std::string::npos) return event.tick;
    }
    return 0;
}

// The looks at a line its driver paces: the visit's first one soon, as the line's pace is not
// known yet; each later series from a millisecond once the line has moved; doubling up to 32 ms.
TEST(LineWait, LooksAtAPacedLineSoonFirstThenEverLessOften) {
    TestDoor v(kHourLeft);
    const struct Step {
        bool lineMoved;  // the line took bytes just before this look
        std::uint32_t microseconds;
        bool moreOffered = false;  // the door offered the line more output before this look
    } steps[] = {
        {false, 50},    {false, 100},   {false, 200},   {true, 1000},   {false, 2000},
        {false, 4000},  {false, 8000},  {false, 16000}, {false, 32000}, {false, 32000},
        {true, 1000},   {false, 2000},  {false, 4000},
        // A new screen after a wait that had grown the looks: its own series starts short.
        {false, 1000, true},            {false, 2000},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].lineMoved) v.door->line.Moved();
        if (steps[i].moreOffered) v.door->line.Offered(80);
        EXPECT_EQ(NextLineRetryMicroseconds(*v.door), steps[i].microseconds) << "look " << i;
    }
}

// A line whose driver knows its pace says how soon it should have room: the first look of a
// series comes then, though never sooner than 50 microseconds nor later than it would
// without the pace; the series then doubles as before.
TEST(LineWait, LooksAtALineOfKnownPaceWhenItShouldHaveRoom) {
    TestDoor v(kHourLeft);
    const struct Step {
        bool lineMoved;
        std::uint32_t due;  // what the line says, 0 for nothing
        std::uint32_t microseconds;
    } steps[] = {
        {false, 300, 50},    // the visit's first look is soon whatever the line says
        {true, 300, 300},    {false, 300, 600},  {false, 0, 1200},
        {true, 20, 50},      {true, 5000, 1000}, {true, 0, 1000},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].lineMoved) v.door->line.Moved();
        v.Line().microsecondsToRoom = steps[i].due;
        EXPECT_EQ(NextLineRetryMicroseconds(*v.door), steps[i].microseconds) << "look " << i;
    }
}

// A line that took some during the last sleep is looked at again once it should have taken
// the rest at that pace, or when its driver says, whichever is sooner; never sooner than a
// 50 microseconds nor later than a millisecond.
TEST(LineWait, ALineThatTookSomeIsLookedAtWhenTheRestIsDue) {
    CallerLine line;
    const struct Step {
        std::size_t pending;     // what is on its way at the release
        std::uint32_t due;       // what the driver says, 0 for nothing
        std::uint32_t microseconds;
    } steps[] = {
        {4000, 0, 50},     // the visit's first look
        {4000, 0, 100},    // nothing moved: twice as long
        {3000, 0, 300},    // 1000 bytes in 100 us: the other 3000 in 300 us
        {2000, 400, 400},  // 1000 in 300 us, the rest in 600; the driver expects it sooner
        {1990, 0, 1000},   // 10 bytes in 400 us: no later than without the pace
        {1000, 0, 1000},   // 990 in 1000 us: the rest just after a millisecond
        {10, 0, 50},       // the rest in 10 us: 50 us at the soonest
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        line.NotePendingAtRelease(steps[i].pending);
        EXPECT_EQ(line.NextRetryMicroseconds(steps[i].due), steps[i].microseconds) << "look " << i;
    }
}

TEST(LineWait, ALineThatTakesNothingIsAnInactiveCallerHungUpAtTheLimit) {
    TestDoor v(kHourLeft);
    v.Line().room = 0;  // the caller no longer reads
    const std::uint32_t start = v.tp.clock.ticks;
    EXPECT_TRUE(TestDoor::EndsVisit([&] { Print(*v.door, "a screen the caller never takes"); }));
    const std::uint32_t waited = SecondsSince(v, start);
    EXPECT_GE(waited, 121u) << "hung up only past the inactivity limit";
    EXPECT_LE(waited, 130u);
    EXPECT_TRUE(v.DtrWasLowered());
    EXPECT_EQ(v.TakeSent(), "") << "nothing got through";
}

TEST(LineWait, ASlowLineThatKeepsTakingIsNoInactivity) {
    TestDoor v(kHourLeft);
    v.Line().room = 0;
    // One byte a tick: 3,000 bytes take close to three minutes, longer than the limit.
    v.tp.timeSlice.whileAsleep = [&] { *v.Line().room += 1; };
    const std::string screen(3000, 's');
    const std::uint32_t start = v.tp.clock.ticks;
    v.tp.timeSlice.sending.clear();
    EXPECT_FALSE(TestDoor::EndsVisit([&] { Print(*v.door, screen); }));
    EXPECT_GT(SecondsSince(v, start), 150u);
    EXPECT_EQ(v.TakeSent(), screen);
    EXPECT_FALSE(v.DtrWasLowered());
    // Every release of the send's waits says the output is still going out, so that the
    // sysop's screen is painted as during output.
    EXPECT_FALSE(v.tp.timeSlice.sending.empty());
    EXPECT_EQ(std::count(v.tp.timeSlice.sending.begin(), v.tp.timeSlice.sending.end(), false), 0);
}

TEST(LineWait, EndRequestsAndHotKeysReachASendThatWaits) {
    struct Row {
        const char* name;
        std::function<void(TestDoor&)> arrange;
        bool hangsUp;
    } rows[] = {
        {"an end request from the host",
         [](TestDoor& v) {
             v.tp.keyboard.At(v.tp.clock.ticks + 5, [&v] { v.tp.endRequests.requested = true; });
         },
         false},
        {"the sysop's Alt+H", [](TestDoor& v) { v.tp.keyboard.PressAlt(kScanH); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDoor v(kHourLeft);
        v.Line().room = 0;
        row.arrange(v);
        const std::uint32_t start = v.tp.clock.ticks;
        EXPECT_TRUE(TestDoor::EndsVisit([&] { Print(*v.door, "stuck"); }));
        EXPECT_LE(SecondsSince(v, start), 5u);
        EXPECT_EQ(v.DtrWasLowered(), row.hangsUp);
    }
}

// Chat asked for while a Print waits for room on the line starts at the next look for a key,
// once the Print's text has gone whole, and the screen then goes on after it.
TEST(LineWait, ATakeoverAskedForInASendThatWaitsStartsAtTheNextLookForAKey) {
    TestDoor v(kHourLeft);
    v.Line().room = 0;
    v.tp.timeSlice.whileAsleep = [&] { *v.Line().room += 4; };
    v.tp.keyboard.PressAlt(kScanC);
    const std::string first = "the first part of a screen";
    Print(*v.door, first);
    EXPECT_EQ(v.TakeSent(), first) << "the text goes whole before chat";
    EXPECT_EQ(v.door->config[Setting::chatRunning], 0);
    EXPECT_TRUE(v.door->supervision.TakeoverWanted());

    v.tp.timeSlice.whileAsleep = nullptr;
    v.Line().room.reset();
    v.tp.keyboard.Type("\x1b");  // the sysop's ESC ends chat at once
    EXPECT_FALSE(KeyWaiting(*v.door));
    EXPECT_FALSE(v.door->supervision.TakeoverWanted());
    const std::string chat = v.TakeSent();
    EXPECT_NE(chat.find(v.door->text[Slot::chatEntered]), std::string::npos) << chat;
    EXPECT_NE(chat.find(v.door->text[Slot::chatEnded]), std::string::npos) << chat;
    Print(*v.door, "the rest");
    EXPECT_EQ(v.TakeSent(), "the rest");
}

// The low-time warning raised from inside a Print whose send then waits on a slow line: the
// wait refreshes the time again, and the warning still goes out once.
TEST(LineWait, TheLowTimeWarningOfASendThatWaitsGoesOutOnce) {
    TestDoor v(kHourLeft);
    v.LeaveSeconds(100);
    v.Line().room = 0;
    v.tp.timeSlice.whileAsleep = [&] { *v.Line().room += 8; };
    Print(*v.door, "menu");
    const std::string sent = v.TakeSent();
    const std::string& warning = v.door->text[Slot::lowTimeWarning];
    ASSERT_NE(sent.find(warning), std::string::npos);
    EXPECT_EQ(sent.find(warning, sent.find(warning) + 1), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - 4), "menu");
}

// A fast caller reads the last of a screen between the wait's look at the line and the sleep:
// nothing would wake the door before the next tick, a whole tick the caller would wait for the
// next prompt. The wait ends instead, within the tick it began in.
TEST(LineWait, AScreenThatArrivesJustAsTheWaitSleepsEndsItAtOnce) {
    TestDoor v(kHourLeft);
    v.Line().pending = 300;
    // The caller reads half of it as the wait moves the queue on, the rest as the release does.
    v.Line().whenFlushed = [&] { v.Line().pending -= std::min<std::size_t>(v.Line().pending, 150); };
    const std::uint32_t began = v.tp.clock.ticks;
    EXPECT_EQ(WaitForKeyOrDelivery(*v.door), KeyWaitEnd::OutputDelivered);
    EXPECT_EQ(v.tp.clock.ticks, began) << "the door slept on with the screen delivered";
}

// The prompt takes about six seconds to reach the caller; its inactivity warning comes about
// 91 seconds after it arrived, not 91 seconds after the wait began.
TEST(LineWait, AKeyWaitCountsFromWhenTheCallerHasTheScreen) {
    TestDoor v(kHourLeft);
    v.Line().pending = 2400;
    std::uint32_t arrived = 0;
    v.tp.timeSlice.whileAsleep = [&] {
        std::size_t& pending = v.Line().pending;
        pending = pending > 24 ? pending - 24 : 0;
        if (pending == 0 && arrived == 0) arrived = v.tp.clock.ticks;
    };
    const std::uint32_t waitBegan = v.tp.clock.ticks;
    EXPECT_TRUE(TestDoor::EndsVisit([&] { WaitForKey(*v.door); }));
    ASSERT_GT(arrived, waitBegan + 5 * kTicksPerSecond);
    const std::uint32_t warned = TickOfSend(v, v.door->text[Slot::inactivityWarning]);
    ASSERT_NE(warned, 0u);
    const std::uint32_t afterArrival = (warned - arrived) / kTicksPerSecond;
    EXPECT_GE(afterArrival, 90u);
    EXPECT_LE(afterArrival, 92u);
}

}  // namespace
}  // namespace zel
