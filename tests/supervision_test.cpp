// The ends of a visit: the inactivity rule at and past its limits, carrier loss and end
// requests, the hang-up, and ExitToBbs for local and remote callers with and without colour,
// with nothing reaching the line once it is closed.
#include "doorlayer/supervision.h"

#include "doorlayer/input.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/plainoutput.h"
#include "doorlayer/statusline.h"
#include "tests/doorlayer_fixture.h"

namespace zel::test {
namespace {

using SupervisionTest = DoorLayerTest;

const std::string kInactivityWarning =
    "\x1b[31m\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.\r\n";
// This message resets the colour itself; the separate "\x1b[0m" in the expected lists comes from
// the exit that follows it.
const std::string kInactivityHangUp =
    "\x1b[31m\r\n**** User inactivity timeout, Hanging Up...\x1b[0m\r\n";

// One call of the rule: the quiet time, the warned flag passed in, whether the visit must end, and
// all that the line must see, in order.
struct InactivityCase {
    const char* name;
    std::int32_t elapsed;
    bool warnedBefore;
    bool ends;
    std::vector<std::string> ops;
};

// With the limit at 120 the warning is due past 120 - 30 = 90 and the hang-up past 120. Both
// comparisons are strict, so 90 and 120 do nothing while 91 and 121 act. The flag lives with the
// caller of the rule and is what keeps the warning from being repeated.
TEST_F(SupervisionTest, InactivityRuleWarnsOnceThenHangsUp) {
    const std::vector<InactivityCase> cases = {
        {"quiet at 90", 90, false, false, {}},
        {"warning at 91", 91, false, false, {"send:\a", "send:" + kInactivityWarning}},
        {"warned already", 91, true, false, {}},
        {"at the limit", 120, true, false, {}},
        {"past the limit, warned",
         121,
         true,
         true,
         {"send:" + kInactivityHangUp, "dtr:0", "dtr:1", "send:\x1b[0m", "close"}},
        {"past the limit unwarned: both in one pass",
         121,
         false,
         true,
         {"send:\a", "send:" + kInactivityWarning, "send:" + kInactivityHangUp, "dtr:0", "dtr:1",
          "send:\x1b[0m", "close"}},
    };
    for (const InactivityCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        bool warned = c.warnedBefore;
        const bool ended = EndsVisit([&] { ApplyInactivityRule(*door, c.elapsed, warned); });
        EXPECT_EQ(ended, c.ends);
        EXPECT_EQ(Ops(), c.ops);
        // The flag is never cleared by the rule, and a pass past 90 sets it even when that same
        // pass ends the visit.
        EXPECT_EQ(warned, c.warnedBefore || c.elapsed > 90);
        // The cases share one fixture, so the record and the line of this visit are dropped before
        // the next Start.
        watching.events.clear();
        tp.links.link = nullptr;
    }
}

TEST_F(SupervisionTest, InactivityHangUpWaitsBeforeDroppingTheLine) {
    Start();
    bool warned = true;
    const std::uint32_t begin = tp.clock.ticks;
    EXPECT_TRUE(EndsVisit([&] { ApplyInactivityRule(*door, 200, warned); }));
    const auto& e = watching.events;
    // Event 0 is the message, so the tick differences below make sense only if event 1 is the fall
    // of DTR.
    ASSERT_EQ(Ops()[1], "dtr:0");
    // At 18 ticks a second, 54 ticks leave the caller three seconds to read the message before the
    // line drops. The 55 after that are the time DTR stays low.
    EXPECT_EQ(e[1].tick - begin, 54u);
    EXPECT_EQ(e[2].tick - e[1].tick, 55u);
}

// A limit of 30 puts the warning threshold at 30 - 30 = 0, so one second of quiet is already past
// it, though still far from the hang-up.
TEST_F(SupervisionTest, ShortLimitWarnsInTheFirstPass) {
    config[Setting::inactivityLimit] = 30;
    Start();
    bool warned = false;
    ApplyInactivityRule(*door, 1, warned);
    EXPECT_TRUE(warned);
    EXPECT_EQ(Sends(), (std::vector<std::string>{"\a", kInactivityWarning}));
}

// The message stays up for 18 ticks, one second, before the first byte of the exit is sent, and
// gives way to the goodbye by the time the line closes. DTR is left high because there is no
// carrier left to drop.
TEST_F(SupervisionTest, CarrierLossPausesAndExitsWithoutTouchingDtr) {
    Start();
    const std::uint32_t begin = tp.clock.ticks;
    EXPECT_TRUE(EndsVisit([&] { NoCarrier(*door); }));
    const auto& e = watching.events;
    EXPECT_EQ(Ops(), (std::vector<std::string>{"send:\x1b[0m", "close"}));
    EXPECT_EQ(e[0].statusRow, StatusRowWith("No Carrier, Communication Lost.", 24));
    EXPECT_EQ(e[0].tick - begin, 18u);
    EXPECT_EQ(e[1].statusRow, StatusRowWith("  Returning to BBS...", 29));
    EXPECT_EQ(Line().dtr, 1);
}

TEST_F(SupervisionTest, AnEndRequestFromTheBbsEndsTheVisitAsCarrierLossDoes) {
    Start();
    EXPECT_FALSE(EndRequested(*door));
    // Called outside EndsVisit on purpose: with no request pending it must simply return.
    CheckSysopKeys(*door);
    tp.endRequests.requested = true;
    EXPECT_TRUE(EndRequested(*door));
    EXPECT_TRUE(EndsVisit([&] { CheckSysopKeys(*door); }));
    EXPECT_EQ(Ops(), (std::vector<std::string>{"send:\x1b[0m", "close"}));
    EXPECT_EQ(watching.events[0].statusRow, StatusRowWith("No Carrier, Communication Lost.", 24));
}

// HangUp alone neither closes the line nor ends the visit; callers follow it with ExitToBbs.
// Setting hangUpTicks to 20 shows that the time between the two DTR changes comes from the
// configuration.
TEST_F(SupervisionTest, HangUpDropsDtrForItsTicksAndLeavesTheLineOpen) {
    config[Setting::hangUpTicks] = 20;
    Start();
    HangUp(*door);
    const auto& e = watching.events;
    EXPECT_EQ(Ops(), (std::vector<std::string>{"dtr:0", "dtr:1"}));
    EXPECT_EQ(e[0].statusRow, StatusRowWith(" Hanging Up...", 33));
    EXPECT_EQ(e[1].tick - e[0].tick, 20u);
    EXPECT_FALSE(Line().closed);
}

TEST_F(SupervisionTest, LocalHangUpShowsTheMessageAndNothingElse) {
    UseLocalMode();
    Start();
    const std::uint32_t begin = tp.clock.ticks;
    HangUp(*door);
    EXPECT_EQ(RowText(Screen(), 25), StatusRowWith(" Hanging Up...", 33));
    EXPECT_EQ(tp.clock.ticks, begin);
    EXPECT_FALSE(HasLine());
}

// With no sysop's screen the pauses that only show " Hanging Up..." or "No Carrier" there are
// skipped; a modem line keeps DTR low for its ticks all the same, and the caller's own
// inactivity message keeps its pause.
TEST_F(SupervisionTest, WithNobodyWatchingOnlyTheLinesOwnPausesRemain) {
    tp.console.watched = false;
    config[Setting::hangUpTicks] = 20;
    Start();
    std::uint32_t begin = tp.clock.ticks;
    EXPECT_TRUE(EndsVisit([&] { NoCarrier(*door); }));
    EXPECT_EQ(tp.clock.ticks, begin);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"send:\x1b[0m", "close"}));

    tp.links.link = nullptr;
    Start();
    begin = tp.clock.ticks;
    HangUp(*door);
    EXPECT_EQ(tp.clock.ticks, begin);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"dtr:0", "dtr:1"}));

    tp.links.link = nullptr;
    Start();
    bool warned = true;
    begin = tp.clock.ticks;
    EXPECT_TRUE(EndsVisit([&] { ApplyInactivityRule(*door, 200, warned); }));
    EXPECT_EQ(tp.clock.ticks - begin, 54u);

    tp.links.link = nullptr;
    Start();
    door->line.FallBackTo(LinkMethod::UartDriver);
    begin = tp.clock.ticks;
    HangUp(*door);
    EXPECT_EQ(tp.clock.ticks - begin, 20u);
}

struct ExitCase {
    const char* name;
    const char* comPort;
    const char* graphics;
    std::vector<std::string> ops;
};

TEST_F(SupervisionTest, ExitResetsColourSaysGoodbyeAndClosesTheLine) {
    const std::vector<ExitCase> cases = {
        {"remote with colour", "1", "1", {"send:\x1b[0m", "close"}},
        {"remote without colour", "1", "0", {"close"}},
        {"remote with colour flag 2", "1", "2", {"send:\x1b[0m", "close"}},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        caller.comPort = c.comPort;
        caller.graphics = c.graphics;
        Start();
        Print(*door, "\x1b[1;33mbright");
        Forget();
        const int paints = tp.console.paints;
        EXPECT_TRUE(EndsVisit([&] { ExitToBbs(*door); }));
        EXPECT_EQ(Ops(), c.ops);
        EXPECT_EQ(RowText(Screen(), 25), StatusRowWith("  Returning to BBS...", 29));
        EXPECT_TRUE(Line().closed);
        EXPECT_GT(tp.console.paints, paints);
        tp.links.link = nullptr;
    }
}

TEST_F(SupervisionTest, LocalExitClearsTheWholeScreen) {
    UseLocalMode();
    Start();
    Print(*door, "\x1b[1;33mSomething on the screen");
    RefreshTime(*door);
    EXPECT_TRUE(EndsVisit([&] { ExitToBbs(*door); }));
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(RowText(Screen(), row), std::string(80, ' ')) << row;
        EXPECT_EQ(AttrAt(Screen(), row, 1), 7) << row;
    }
    EXPECT_EQ(Screen().CursorRow(), 0);
    EXPECT_EQ(Screen().CursorCol(), 0);
    EXPECT_FALSE(HasLine());
}

TEST_F(SupervisionTest, NothingReachesTheLineAfterItIsClosed) {
    Start();
    EXPECT_TRUE(EndsVisit([&] { ExitToBbs(*door); }));
    Forget();
    // A waiting key and a lost carrier are set up so that the three zeros below can come only from
    // the closed state, not from an idle line. The call count is taken after this, so that it
    // covers just the late calls.
    Line().CallerTypes("x");
    Line().carrierLost = true;
    const std::size_t calls = Line().calls.size();

    Print(*door, "late");
    PrintLine(*door, "late");
    BeepCaller(*door);
    LinkSetDtr(*door, 0);
    LinkPurgeInput(*door);
    LinkPurgeOutput(*door);
    LinkClose(*door);
    EXPECT_EQ(LinkCharWaiting(*door), 0);
    EXPECT_EQ(LinkReadChar(*door), 0);
    EXPECT_EQ(LinkCarrierLost(*door), 0);
    EXPECT_TRUE(EndsVisit([&] { ExitToBbs(*door); })) << "a second exit only ends the visit";
    // Even a hang-up after the close must leave DTR at 1 and record no event, as the last three
    // checks confirm.
    EXPECT_TRUE(EndsVisit([&] { HangUp(*door); ExitToBbs(*door); }));

    EXPECT_TRUE(watching.events.empty());
    EXPECT_EQ(Line().calls.size(), calls);
    EXPECT_EQ(Line().dtr, 1);
}

}  // namespace
}  // namespace zel::test
