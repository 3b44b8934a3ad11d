// The status row: its fields and columns, the minutes shown, the low-time warning once, the
// expiry in its order, midnight, the switches of indices 13 and 17, centred messages and the
// raw cell writes.
#include "doorlayer/statusline.h"

#include <functional>
#include <string>
#include <vector>

#include "doorlayer/output.h"
#include "doorlayer/supervision.h"
#include "tests/doorlayer_fixture.h"

namespace zel::test {
namespace {

using StatusLineTest = DoorLayerTest;

const std::string kWarning =
    "\x1b[31m\r\n**** Warning: Less than 2 minutes remaining this call.\r\n";

TEST_F(StatusLineTest, RemoteStatusRowAfterTheFirstRefresh) {
    Start();
    RefreshTime(*door);
    std::string expected = StatusRowWith("Jane Doe", 2);
    expected.replace(41, 9, "2400 Baud");
    expected.replace(71, 9, " 180 min.");  // the field's tenth character lies past column 80
    EXPECT_EQ(RowText(tp.screen, 25), expected);
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(AttrAt(tp.screen, 25, col), 27) << col;
    EXPECT_EQ(AttrAt(tp.screen, 24, 1), 7);  // the text window is not touched
}

TEST_F(StatusLineTest, LocalModeShowsLocalModeAtTheSpeedColumn) {
    UseLocalMode();
    config[Setting::speedColumn] = 50;
    Start();
    EXPECT_EQ(Cols(25, 2, 6), "Sysop");
    EXPECT_EQ(Cols(25, 50, 59), "Local Mode");
}

TEST_F(StatusLineTest, BannerIsShownOnlyWithAStatusAreaOfTwoRowsOrMore) {
    config[Setting::windowLastRow] = 23;
    Start();
    ASSERT_EQ(door->text[Slot::banner].size(), 79u);
    EXPECT_EQ(RowText(tp.screen, 24), door->text[Slot::banner] + " ");
    EXPECT_EQ(AttrAt(tp.screen, 24, 80), 27);
}

struct MinutesCase {
    const char* name;
    std::int32_t left;  // clock seconds left
    std::string field;  // columns 72 to 80
};

TEST_F(StatusLineTest, MinutesShownAreWholeMinutesLeftPlusOne) {
    const std::vector<MinutesCase> cases = {
        {"start", 10799, " 180 min."},
        {"exactly 3 minutes", 180, " 4 min. ."},  // not cleared first: "." stays in column 80
        {"one second under 3 minutes", 179, " 3 min. ."},
        {"119 seconds", 119, " 2 min. ."},
        {"59 seconds", 59, " 1 min. ."},
    };
    config[Setting::lowTimeSeconds] = 0;
    Start();
    for (const MinutesCase& c : cases) {
        SCOPED_TRACE(c.name);
        LeaveSeconds(c.left);
        RefreshTime(*door);
        EXPECT_EQ(Cols(25, 72, 80), c.field);
    }
}

// A gift of time early in the visit moves the start time past the clock: more time, not the
// end of the visit that a midnight correction of the negative difference would give.
TEST_F(StatusLineTest, TimeKeysMoveTheStartTimeAndSoTheMinutes) {
    Start();
    door->clock.MoveStart(-60);
    RefreshTime(*door);
    EXPECT_EQ(Cols(25, 72, 80), " 179 min.");
    door->clock.MoveStart(120);
    RefreshTime(*door);
    EXPECT_EQ(Cols(25, 72, 80), " 181 min.");
}

TEST_F(StatusLineTest, LowTimeWarningComesOnceBeepFirst) {
    Start();
    LeaveSeconds(120);
    RefreshTime(*door);
    EXPECT_TRUE(Sends().empty()) << "120 seconds left is not fewer than 120";
    LeaveSeconds(119);
    RefreshTime(*door);
    EXPECT_EQ(Sends(), (std::vector<std::string>{"\a", "\r\n" + kWarning + "\r\n"}));
    EXPECT_TRUE(door->supervision.WarningGiven());
    Forget();
    LeaveSeconds(60);
    Print(*door, "x");
    EXPECT_EQ(Sent(), "x");
}

TEST_F(StatusLineTest, WarningFromInsidePrintPrecedesTheText) {
    Start();
    LeaveSeconds(100);
    Print(*door, "menu");
    EXPECT_EQ(Sends(), (std::vector<std::string>{"\a", "\r\n" + kWarning + "\r\n", "menu"}));
}

TEST_F(StatusLineTest, ThresholdZeroNeverWarns) {
    config[Setting::lowTimeSeconds] = 0;
    Start();
    LeaveSeconds(1);
    RefreshTime(*door);
    EXPECT_TRUE(Sends().empty());
}

TEST_F(StatusLineTest, StatusLineSwitchedOffDrawsNothingYetTheTimeStillEnds) {
    config[Setting::statusLineOn] = 0;
    Start();
    EXPECT_EQ(RowText(tp.screen, 25), std::string(80, ' '));
    EXPECT_EQ(AttrAt(tp.screen, 25, 1), 7);
    LeaveSeconds(100);
    RefreshTime(*door);
    EXPECT_EQ(Sends().size(), 2u) << "the warning still comes";
    EXPECT_EQ(Cols(25, 72, 80), std::string(9, ' '));
    LeaveSeconds(0);
    EXPECT_TRUE(EndsVisit([&] { RefreshTime(*door); }));
    EXPECT_TRUE(Line().closed);
}

TEST_F(StatusLineTest, VisitAcrossMidnightKeepsCounting) {
    tp.clock.ticks = kTicksPerDay - 18 * 30;  // half a minute before midnight
    Start();
    tp.clock.AdvanceSeconds(60);
    ASSERT_LT(tp.clock.ticks, 18u * 60);
    RefreshTime(*door);
    EXPECT_EQ(Cols(25, 72, 80), " 179 min.");
    tp.clock.AdvanceSeconds(3600);
    RefreshTime(*door);
    EXPECT_EQ(Cols(25, 72, 80), " 119 min.");
    EXPECT_TRUE(Sends().empty());
}

TEST_F(StatusLineTest, ClockSetBackAnHourIsNoMidnight) {
    tp.clock.ticks = 18 * 7200;
    Start();
    tp.clock.ticks -= 18 * 3600;
    RefreshTime(*door);
    EXPECT_EQ(Cols(25, 72, 80), " 240 min.");
}

TEST_F(StatusLineTest, ExpiryRunsInItsOrderAndSendsNothingOfThePrint) {
    Start();
    const std::uint32_t expiry = tp.clock.ticks + 10799u * 18;
    LeaveSeconds(0);
    EXPECT_TRUE(EndsVisit([&] { Print(*door, "never sent"); }));

    const auto& e = watching.events;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].op + e[0].data, "send\a");
    EXPECT_EQ(e[0].statusRow.substr(69, 10), "Exceeded  ");
    EXPECT_EQ(e[1].op + e[1].data,
              "send\x1b[31m\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n");
    EXPECT_EQ(e[2].op + e[2].data, "dtr0");
    EXPECT_EQ(e[2].statusRow, StatusRowWith(" Hanging Up...", 33));
    EXPECT_EQ(e[2].tick, expiry);
    EXPECT_EQ(e[3].op + e[3].data, "dtr1");
    EXPECT_EQ(e[3].tick, expiry + 55);
    EXPECT_EQ(e[4].op + e[4].data, "send\x1b[0m");
    EXPECT_EQ(e[5].op, "close");
    EXPECT_EQ(e[5].statusRow, StatusRowWith("  Returning to BBS...", 29));
    EXPECT_EQ(Sent().find("never sent"), std::string::npos);
}

TEST_F(StatusLineTest, ExceededGoesOnTheFirstStatusRow) {
    config[Setting::windowLastRow] = 22;
    Start();
    LeaveSeconds(-5);
    EXPECT_TRUE(EndsVisit([&] { RefreshTime(*door); }));
    EXPECT_EQ(Cols(23, 70, 79), "Exceeded  ");
    EXPECT_EQ(Cols(25, 29, 49), "  Returning to BBS...");
}

TEST_F(StatusLineTest, ConfiguredLimitAppliesAtOnce) {
    Start();
    SetTimeLimit(*door, 30);
    EXPECT_EQ(door->clock.timeAllowance(), 1799);
    EXPECT_EQ(Cols(25, 72, 80), " 30 min. ");
    EXPECT_TRUE(EndsVisit([&] { SetTimeLimit(*door, 0); }));
    EXPECT_EQ(door->clock.timeAllowance(), -1);
}

struct MessageCase {
    std::string text;
    int column;
};

TEST_F(StatusLineTest, StatusMessagesAreCentredOnACleanRow) {
    const std::vector<MessageCase> cases = {
        {" Hanging Up...", 33},
        {"  Returning to BBS...", 29},
        {"No Carrier, Communication Lost.", 24},
        {"", 40},
        {std::string(78, 'a'), 1},
        {std::string(79, 'b'), 1},
        {std::string(80, 'c'), 1},
    };
    Start();
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        VideoWrite(*door, std::string(80, '#'), 25, 1, 7);
        ShowStatusMessage(*door, c.text);
        EXPECT_EQ(RowText(tp.screen, 25), StatusRowWith(c.text, c.column));
        EXPECT_EQ(AttrAt(tp.screen, 25, 1), 27);
    }
    ShowStatusMessage(*door, std::string(200, 'd'));
    EXPECT_EQ(RowText(tp.screen, 25), std::string(80, 'd'));
}

// The time field is written at every output and every pass of a key wait; when it shows what
// it showed, the screen must not count as changed, or the painter goes over it every time.
TEST_F(StatusLineTest, ARefreshThatChangesNothingLeavesTheScreenUnchanged) {
    Start();
    RefreshTime(*door);
    const std::uint64_t drawn = tp.screen.Generation();
    RefreshTime(*door);
    VideoWrite(*door, door->text[Slot::userName], 25, 2, 27);
    EXPECT_EQ(tp.screen.Generation(), drawn);

    tp.clock.AdvanceSeconds(60);
    RefreshTime(*door);
    EXPECT_NE(tp.screen.Generation(), drawn);
    EXPECT_EQ(Cols(25, 72, 80), " 179 min.");
    VideoWrite(*door, "J", 25, 2, 0x1f);  // the same character in another colour is a change
    EXPECT_EQ(AttrAt(tp.screen, 25, 2), 0x1f);
}

// Within one clock second the refresh answers from what it last read, as long as none of it has
// changed: each of these, made between two refreshes of the same second, must still show.
struct SameSecondCase {
    const char* name;
    std::function<void(Door&)> change;
    std::string field;  // columns 72 to 80 after the second refresh
    bool warns = false;
};

TEST_F(StatusLineTest, WhatChangesWithinASecondStillShowsAtTheNextRefresh) {
    const std::vector<SameSecondCase> cases = {
        {"the field written over", [](Door& d) { VideoWrite(d, "XXXXXXXXX", 25, 72, 27); },
         " 180 min."},
        {"more time", [](Door& d) { d.clock.SetAllowance(d.clock.timeAllowance() + 600); }, " 190 min."},
        {"the sysop's time key", [](Door& d) { d.clock.MoveStart(-60); }, " 179 min."},
        {"the minutes' suffix", [](Door& d) { d.text[Slot::minutesSuffix] = " mins"; },
         " 180 mins"},
        {"the minutes switched off",
         [](Door& d) { d.config[Setting::showMinutes] = 0; }, " Paused  "},
        {"the warning's threshold raised",
         [](Door& d) { d.config[Setting::lowTimeSeconds] = 20000; }, " 180 min.", true},
        {"the status row's colour", [](Door& d) { d.config[Setting::statusAttribute] = 0x4f; },
         " 180 min."},
    };
    for (const SameSecondCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDoor d(CallerOptions{});
        RefreshTime(*d.door);
        RefreshTime(*d.door);
        d.TakeSent();
        c.change(*d.door);
        RefreshTime(*d.door);
        EXPECT_EQ(d.Cols(25, 72, 80), c.field);
        EXPECT_EQ(AttrAt(d.Screen(), 25, 72), d.door->config[Setting::statusAttribute]);
        EXPECT_EQ(d.TakeSent().find("Warning") != std::string::npos, c.warns);
    }
}

TEST_F(StatusLineTest, VideoWriteStoresBytesInScreenOrderAndStopsAtTheLastCell) {
    Start();
    VideoWrite(*door, "AB\r\n", 24, 79, 0x1f);
    EXPECT_EQ(Cols(24, 79, 80), "AB");
    EXPECT_EQ(Cols(25, 1, 2), "\r\n");
    EXPECT_EQ(AttrAt(tp.screen, 25, 2), 0x1f);
    VideoWrite(*door, "XYZ", 25, 79, 0x1f);
    EXPECT_EQ(Cols(25, 79, 80), "XY");
    EXPECT_EQ(Cols(1, 1, 1), " ") << "nothing wraps to the top";
    EXPECT_EQ(tp.screen.CursorRow(), 0);
    EXPECT_EQ(tp.screen.CursorCol(), 0);
}

}  // namespace
}  // namespace zel::test
