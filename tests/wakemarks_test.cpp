// A waiting door sleeps until the next moment it has something to do, and everything the caller
// and the sysop see still happens at the tick it happened at when the door looked at every tick.
// Each visit runs twice on the test clock: once with a release that lets one tick pass whatever
// it is asked (the door that looked at every tick), once with the sleeping release; the bytes
// sent, the screens and the ticks of both must agree, and the sleeping door must have woken only
// at its marks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doorlayer/doorinit.h"
#include "doorlayer/input.h"
#include "doorlayer/wakemarks.h"
#include "tests/doorlayer_fixture.h"

namespace zel {
namespace {

using test::CallerOptions;
using test::RowText;
using test::TestDoor;

constexpr std::uint8_t kScanC = 46, kScanMinus = 130, kScanEquals = 131;
constexpr std::uint32_t kTicksPerDay = 1573040;

// What the caller and the sysop saw, with the tick of each change.
struct Seen {
    std::vector<std::string> events;

    void Note(std::uint32_t tick, const std::string& what) {
        events.push_back(std::to_string(tick) + " " + what);
    }
};

std::string WholeScreen(const TextScreen& screen) {
    std::string text;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
        text += RowText(screen, row);
        for (int col = 1; col <= TextScreen::kCols; ++col) {
            text += static_cast<char>(test::AttrAt(screen, row, col));
        }
    }
    return text;
}

struct Visit {
    const char* name;
    CallerOptions caller;
    std::function<void(TestDoor&)> arrange;  // settings, before the door starts
    std::uint32_t startTick;
    // Keys and events, given the tick at which the wait begins.
    std::function<void(TestDoor&, std::uint32_t)> script;
};

// Runs the visit to its end: keys are read until the door ends it.
Seen RunVisit(const Visit& visit, bool everyTick, int* releases) {
    TestDoor v;
    v.caller.comPort = visit.caller.comPort;
    v.caller.graphics = visit.caller.graphics;
    v.caller.timeLeft = visit.caller.minutes;
    v.tp.clock.ticks = visit.startTick;
    if (visit.arrange) visit.arrange(v);
    v.Start();
    v.tp.timeSlice.wakeEveryTick = everyTick;

    Seen seen;
    std::string lastScreen = WholeScreen(v.Screen());
    v.tp.timeSlice.beforeEachRelease = [&] {
        const std::string screen = WholeScreen(v.Screen());
        if (screen == lastScreen) return;
        lastScreen = screen;
        seen.Note(v.tp.clock.ticks, "screen: " + RowText(v.Screen(), 25));
    };
    visit.script(v, v.tp.clock.ticks);
    const bool ended = TestDoor::EndsVisit([&] {
        for (int keys = 0; keys < 100; ++keys) seen.Note(v.tp.clock.ticks, "key " + GetKey(*v.door));
    });
    EXPECT_TRUE(ended) << visit.name;
    for (const test::LinkEvent& event : v.watching.events) {
        seen.Note(event.tick, event.op + ":" + event.data + " | " + event.statusRow);
    }
    *releases = v.tp.timeSlice.releases;
    return seen;
}

TEST(SleepingWait, EverythingSeenFallsOnTheTickItFellOnWhenTheDoorLookedAtEveryTick) {
    const auto setting = [](int index, std::int16_t value) {
        return [=](TestDoor& v) { v.config[index] = value; };
    };
    const CallerOptions hour{.minutes = "60"};
    const CallerOptions threeMinutes{.minutes = "3"};
    const auto longPatience = [](TestDoor& v) { v.config[Setting::inactivityLimit] = 600; };
    const auto nothing = [](TestDoor&, std::uint32_t) {};
    const std::uint32_t oneAm = 18 * 3600;

    const std::vector<Visit> visits = {
        {"the inactivity warning and hang-up at a prompt", hour, nullptr, oneAm, nothing},
        {"a key before the warning begins a new wait", hour, nullptr, oneAm + 7,
         [](TestDoor& v, std::uint32_t begin) { v.tp.keyboard.PressAt(begin + 80 * 18, {'x', 0}); }},
        {"the low-time warning, the minutes and the end of the time", threeMinutes, longPatience,
         oneAm + 5, nothing},
        {"with the status row off the warning and the end still come", threeMinutes,
         [=](TestDoor& v) {
             v.config[Setting::inactivityLimit] = 600;
             v.config[Setting::statusLineOn] = 0;
         },
         oneAm, nothing},
        {"the time shown as paused", threeMinutes,
         [=](TestDoor& v) {
             v.config[Setting::inactivityLimit] = 600;
             v.config[Setting::showMinutes] = 0;
         },
         oneAm, nothing},
        {"no low-time warning at threshold 0", threeMinutes,
         [=](TestDoor& v) {
             v.config[Setting::inactivityLimit] = 600;
             v.config[Setting::lowTimeSeconds] = 0;
         },
         oneAm, nothing},
        {"a wait across midnight", hour, nullptr, kTicksPerDay - 18 * 40 - 3, nothing},
        {"the time running out across midnight", threeMinutes, longPatience,
         kTicksPerDay - 18 * 100, nothing},
        {"an inactivity limit of 20 warns in the first pass", hour,
         setting(Setting::inactivityLimit, 20), oneAm, nothing},
        {"the sysop takes and gives minutes", threeMinutes, longPatience, oneAm,
         [](TestDoor& v, std::uint32_t begin) {
             v.tp.keyboard.PressAt(begin + 20 * 18 + 5, BiosKey{0, kScanMinus, true});
             v.tp.keyboard.PressAt(begin + 90 * 18 + 11, BiosKey{0, kScanEquals, true});
             v.tp.keyboard.PressAt(begin + 95 * 18, BiosKey{0, kScanEquals, true});
         }},
        {"chat restarts the count and keeps the minutes current", hour, nullptr, oneAm,
         [](TestDoor& v, std::uint32_t begin) {
             v.tp.keyboard.PressAt(begin + 50 * 18, BiosKey{0, kScanC, true});
             v.tp.keyboard.PressAt(begin + 130 * 18 + 4, BiosKey{'h', 0});
             v.tp.keyboard.PressAt(begin + 200 * 18 + 9, BiosKey{27, 0});
         }},
        {"the caller's line dropping during the wait", hour, nullptr, oneAm,
         [](TestDoor& v, std::uint32_t begin) {
             v.tp.keyboard.At(begin + 33 * 18 + 2, [&v] { v.Line().carrierLost = true; });
         }},
        {"a local visit", CallerOptions{.comPort = "0"}, nullptr, oneAm, nothing},
    };
    for (const Visit& visit : visits) {
        int everyTickReleases = 0, sleepingReleases = 0;
        const Seen everyTick = RunVisit(visit, true, &everyTickReleases);
        const Seen sleeping = RunVisit(visit, false, &sleepingReleases);
        EXPECT_EQ(sleeping.events, everyTick.events) << visit.name;
        EXPECT_LT(sleepingReleases * 20, everyTickReleases)
            << visit.name << ": " << sleepingReleases << " wakes against " << everyTickReleases;
    }
}

// One hour left, the start-up inactivity limit of 120, the wait beginning on the first tick of a
// clock second: the row's minutes change every 60 clock seconds, the warning follows the pass of
// second 91 by one tick and the hang-up that of second 121.
TEST(SleepingWait, AtAPromptTheDoorWakesAtTheMarksAndOnlyThere) {
    TestDoor v(CallerOptions{.minutes = "60"});
    const std::uint32_t begin = v.tp.clock.ticks;
    ASSERT_EQ(begin % 18, 0u);
    const std::uint32_t second = 18;
    EXPECT_TRUE(TestDoor::EndsVisit([&] { WaitForKey(*v.door); }));
    const std::vector<std::uint32_t> expected = {
        begin + 60 * second,       // the minutes: 60 to 59
        begin + 91 * second,       // the pass that finds the warning due
        begin + 91 * second + 1,   // the warning
        begin + 120 * second,      // the minutes: 59 to 58
        begin + 121 * second,      // the pass that finds the hang-up due
        begin + 121 * second + 1,  // the hang-up
    };
    EXPECT_EQ(v.tp.timeSlice.wakes, expected);
}

TEST(SleepingWait, ALineWhoseHandleDoesNotShowEverythingIsLookedAtEveryTick) {
    struct Case {
        const char* name;
        bool handleWakesForAll;
        int releases;
    };
    const Case cases[] = {
        {"a modem line: carrier read from its status lines", false, 40},
        {"a line whose handle shows input and hang-up", true, 1},
    };
    for (const Case& c : cases) {
        TestDoor v(CallerOptions{});
        v.Line().handleWakesForAll = c.handleWakesForAll;
        v.tp.keyboard.PressAt(v.tp.clock.ticks + 40, BiosKey{'k', 0});
        WaitForKey(*v.door);
        EXPECT_EQ(v.tp.timeSlice.releases, c.releases) << c.name;
    }
}

TEST(WakeMarks, TickOfAClockSecondStopsAtAnHourAndAtMidnight) {
    struct Case {
        const char* name;
        std::int32_t from, seconds;
        std::uint32_t tick;
    };
    const Case cases[] = {
        {"a minute on", 3600, 60, 18 * 3660},
        {"at least one second", 3600, 0, 18 * 3601},
        {"at most an hour", 3600, 40000, 18 * 7200},
        {"the last clock second of the day", 87390, 1, 18 * 87391},
        {"past the end of the day: midnight", 87391, 1, 0},
        {"a long way past it: midnight", 87000, 3000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WakeTickAfter(c.from, c.seconds), c.tick) << c.name;
}

}  // namespace
}  // namespace zel
