// The door initialisation: port and colour from the drop-file texts, the link method chosen,
// the clock started, the copies of the tables, the local screen set up, the visit ended
// during start-up, and the time-slice release.
#include "doorlayer/doorinit.h"

#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"
#include "tests/doorlayer_fixture.h"

namespace zel::test {
namespace {

using DoorInitTest = DoorLayerTest;

struct PortCase {
    const char* comPort;
    bool fossilAnswers;
    bool localMode;
    LinkMethod method;
    int linkPort, fossilPort, uartPort;
};

TEST_F(DoorInitTest, PortTextChoosesLocalModeOrTheLink) {
    const std::vector<PortCase> cases = {
        {"0", true, true, LinkMethod::NoLink, 0, -1, -1},
        {"", true, true, LinkMethod::NoLink, 0, -1, -1},
        {"COM", true, true, LinkMethod::NoLink, 0, -1, -1},
        {"1", true, false, LinkMethod::Fossil, 0, 0, -1},
        {"2", true, false, LinkMethod::Fossil, 1, 1, -1},
        {" 2", false, false, LinkMethod::UartDriver, 1, 1, 2},
        {"65537", true, false, LinkMethod::Fossil, 0, 0, -1},  // the low 16 bits are 1
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.comPort);
        TestPlatform fresh;
        fresh.links.fossilAnswers = c.fossilAnswers;
        Door d(fresh.platform);
        caller.comPort = c.comPort;
        DoorInit(d, BuildDoorText(DoorColor::ForGraphics("1"), caller), config, 0, 0, 0);
        EXPECT_EQ(LocalMode(d), c.localMode);
        EXPECT_EQ(d.line.method(), c.method);
        EXPECT_EQ(d.line.port(), c.linkPort);
        EXPECT_EQ(fresh.links.fossilPort, c.fossilPort);
        EXPECT_EQ(fresh.links.uartPort, c.uartPort);
        const std::string speed = c.localMode ? "Local Mode" : "2400 Baud ";
        EXPECT_EQ(RowText(fresh.screen, 25).substr(41, 10), speed);
    }
}

TEST_F(DoorInitTest, ColourFlagIsTheNumberOfTheGraphicsText) {
    const std::vector<std::pair<const char*, std::int16_t>> cases = {
        {"1", 1}, {"0", 0}, {"", 0}, {"2", 2}, {"&H1", 1}, {"65536", 0}};
    for (const auto& [graphics, flag] : cases) {
        SCOPED_TRACE(graphics);
        TestPlatform fresh;
        Door d(fresh.platform);
        caller.graphics = graphics;
        DoorInit(d, BuildDoorText(DoorColor::ForGraphics(graphics), caller), config, 0, 0, 0);
        EXPECT_EQ(d.ansiFlag, flag);
    }
}

TEST_F(DoorInitTest, ClockStartsOneSecondBackWithTheCallersMinutes) {
    tp.clock.ticks = 18 * 1000 + 7;
    Start();
    EXPECT_EQ(door->clock.timeAllowance(), 180 * 60);
    EXPECT_EQ(door->clock.startTime(), 999);
    EXPECT_FALSE(door->supervision.WarningGiven());
    RefreshTime(*door);
    EXPECT_EQ(Cols(25, 72, 80), " 180 min.");
}

TEST_F(DoorInitTest, TablesAreCopiesAndTheInactivityLimitIsTakenOnce) {
    DoorText texts = BuildDoorText(DoorColor::ForGraphics("1"), caller);
    door = std::make_unique<Door>(platform);
    DoorInit(*door, texts, config, 0, 0, 0);
    config[Setting::inactivityLimit] = 10;
    texts[Slot::hangingUp] = "changed";
    EXPECT_EQ(door->config[Setting::inactivityLimit], 120);
    EXPECT_EQ(door->text[Slot::hangingUp], " Hanging Up...");

    door->config[Setting::inactivityLimit] = 10;
    EXPECT_EQ(door->supervision.InactivityLimit(), 120);
    bool warned = false;
    ApplyInactivityRule(*door, 91, warned);  // a limit of 10 would have ended the visit
    EXPECT_TRUE(warned);
}

TEST_F(DoorInitTest, LocalScreenStartsGreyWithTheTextWindowAboveTheStatusArea) {
    const std::vector<std::pair<std::int16_t, int>> cases = {{24, 24}, {20, 20}, {0, 1}, {40, 25}};
    for (const auto& [lastRow, window] : cases) {
        SCOPED_TRACE(lastRow);
        TestPlatform fresh;
        Door d(fresh.platform);
        config[Setting::windowLastRow] = lastRow;
        DoorInit(d, BuildDoorText(DoorColor::ForGraphics("1"), caller), config, 0, 0, 0);
        EXPECT_EQ(d.local.windowLastRow, window);
        EXPECT_EQ(d.local.attribute, 7);
        EXPECT_EQ(d.local.row, 1);
        EXPECT_EQ(d.local.col, 1);
    }
}

struct StartUpEndCase {
    const char* name;
    std::function<void(DoorInitTest&)> arrange;
    std::string sent;  // everything the caller received
};

TEST_F(DoorInitTest, VisitCanEndBeforeTheFirstClearScreen) {
    const std::string timeUp =
        "\a\x1b[31m\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n\x1b[0m";
    const std::vector<StartUpEndCase> cases = {
        {"no minutes granted", [](DoorInitTest& t) { t.caller.timeLeft = ""; }, timeUp},
        {"zero minutes granted", [](DoorInitTest& t) { t.caller.timeLeft = "0"; }, timeUp},
        {"the BBS asked the door to end",
         [](DoorInitTest& t) { t.tp.endRequests.requested = true; }, "\x1b[0m"},
        {"the sysop sent the caller back", [](DoorInitTest& t) { t.tp.keyboard.PressAlt(19); },
         "\x1b[0m"},
    };
    for (const StartUpEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        caller = CallerInfo{"Jane Doe", "2400 Baud", "1", "1", "180"};
        tp.endRequests.requested = false;
        Forget();
        c.arrange(*this);
        EXPECT_TRUE(EndsVisit([&] { Start(); }));
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_TRUE(Line().closed);
    }
}

TEST_F(DoorInitTest, PlatformReleaseIsUsedInEveryPass) {
    Start();
    EXPECT_EQ(door->multitaskerCode, 4);
    const int releases = tp.timeSlice.releases;
    ReleaseTimeSlice(*door, tp.clock.ticks + 1);
    ReleaseTimeSlice(*door, tp.clock.ticks + 1);
    EXPECT_EQ(tp.timeSlice.releases, releases + 2);
}

// The sysop's screen is painted at once at a wait only when the caller has what was sent: a
// wait while the screen is still going out paints as output does.
TEST_F(DoorInitTest, AReleaseSaysWhetherTheScreenIsStillGoingOut) {
    Start();
    tp.timeSlice.sending.clear();
    Line().pending = 300;
    ReleaseTimeSlice(*door, tp.clock.ticks + 1);
    Line().pending = 0;
    ReleaseTimeSlice(*door, tp.clock.ticks + 1);
    EXPECT_EQ(tp.timeSlice.sending, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace zel::test
