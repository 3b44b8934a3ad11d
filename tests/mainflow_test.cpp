// The main flow through whole visits: local-mode start, the time-limit rule, the configuration
// file under the error trap, the intro and the first prompt, the closing step.
#include <gtest/gtest.h>

#include <filesystem>

#include "door/mainflow.h"
#include "doorlayer/doorinit.h"
#include "tests/support/visit.h"

namespace zel::test {
namespace {

// The arguments are joined with a blank before upper-casing, so a second argument ends up inside
// the path instead of being dropped. No arguments give an empty string, which LoadCaller takes as
// local mode.
TEST(DropFilePath, WholeTailUpperCased) {
    EXPECT_EQ(DropFilePath({}), "");
    EXPECT_EQ(DropFilePath({"/bbs/node1/door.sys"}), "/BBS/NODE1/DOOR.SYS");
    EXPECT_EQ(DropFilePath({"/bbs/door.sys", "extra"}), "/BBS/DOOR.SYS EXTRA");
}

TEST(LoadCaller, MissingFileGivesTheErrorLine) {
    ScratchDir dir;
    LinuxFileSystem files(dir.path().string());
    const StartUp startUp = LoadCaller(files, "/NO/SUCH/DOOR.SYS");
    EXPECT_EQ(startUp.outcome, StartUp::Outcome::NotFound);
    // The message repeats the path exactly as passed in, without the scratch directory.
    EXPECT_EQ(startUp.message, "ERROR: /NO/SUCH/DOOR.SYS not found or BBS type not recognized");
}

TEST(LoadCaller, EmptyPathIsLocalMode) {
    ScratchDir dir;
    LinuxFileSystem files(dir.path().string());
    const StartUp startUp = LoadCaller(files, "");
    EXPECT_EQ(startUp.outcome, StartUp::Outcome::Ready);
    EXPECT_EQ(startUp.kind, DropFileKind::Local);
    EXPECT_EQ(startUp.caller.userName, "SysOp");
    EXPECT_EQ(startUp.caller.timeLeft, "180");
}

TEST(LocalVisit, ScreenShowsIntroPromptAndStatusRow) {
    VisitHarness visit;
    // Look at the screen while the first prompt waits, then leave.
    std::string row25, promptRow;
    visit.keys().At(visit.test.clock.ticks + 36, [&] {
        row25 = RowText(visit.Screen(), 25);
        for (int row = 1; row <= 24; ++row) {
            const std::string text = RowText(visit.Screen(), row);
            if (text.find("to Read Headlines") != std::string::npos) promptRow = text;
        }
        visit.keys().Type("N");
    });
    ASSERT_TRUE(visit.Run());
    EXPECT_EQ(row25.substr(1, 5), "Sysop");
    EXPECT_EQ(row25.substr(41, 10), "Local Mode");
    EXPECT_EQ(row25.substr(71, 9), " 60 min. ");  // cut from 180 to the demo's 60
    EXPECT_EQ(promptRow.substr(0, 54), "Press {Y} to Read Headlines or {N} to return to BBS.  ");
}

TEST(RemoteVisit, FirstPromptAndClosingBytes) {
    VisitHarness visit;
    // Both names have to go, so that neither file can serve as the intro and the visit reaches the
    // "Data file not found." branch.
    std::filesystem::remove(visit.dir().path() / "zel1.ANS");
    std::filesystem::remove(visit.dir().path() / "zel1.ASC");
    visit.keys().Type("xqN");  // keys that are not listed are ignored
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    const std::string sent = visit.link().sent;
    // The whole stream is compared, so one extra byte fails the test. No x, q or N appears in it:
    // keys typed at this prompt are not echoed.
    const std::string expected =
        "\x1b[0m\x1b[2J\x1b[H"                                 // DoorInit's clear screen
        "\r\n\r\nData file not found.\r\n\r\n"                  // no intro file
        "\x1b[1m"
        "\x1b[36mPress {\x1b[33mY\x1b[36m} to Read Headlines or {\x1b[33mN\x1b[36m} to return to BBS."
        "\r\n\r\n\r\n\r\n"                                      // the closing step
        "\x1b[0m";                                              // ExitToBbs
    EXPECT_EQ(sent, expected);
}

TEST(RemoteVisit, IntroShownAndCutShortByAListedKey) {
    VisitHarness visit;
    // The unbroken run of 600 can be found only if the entire intro went out, so its absence below
    // proves the cut.
    std::string intro(600, 'x');
    visit.dir().Write("zel1.ANS", intro);
    visit.keys().Type("y");  // cuts the intro; the prompt still needs its own answer
    // Comes 50 ticks later, to answer the prompt itself. Had the y carried over to the prompt, the
    // closing line ends would not directly follow its text.
    visit.keys().PressAt(visit.test.clock.ticks + 50, BiosKey{'n', 0, false});
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    const std::string sent = visit.link().sent;
    EXPECT_EQ(sent.find(std::string(600, 'x')), std::string::npos);
    EXPECT_NE(sent.find("to return to BBS.\r\n\r\n\r\n\r\n"), std::string::npos);
}

TEST(TimeLimitRule, CutsTheAllowanceToTheConfiguredLimit) {
    const struct {
        const char* name;
        const char* minutesLeft;
        const char* limit;
        std::int32_t allowance;
    } rows[] = {
        {"30 of 45", "45", "30", 1799},
        {"limit above the time left", "20", "30", 20 * 60},  // as the clock started it
        {"limit equal to the time left", "30", "30", 30 * 60},
        {"29.6 counts as 30", "45", "29.6", 1799},
        {"halves to even", "45", "30.5", 30 * 60 - 1},
        {"leading blank in the time left", " 45", "30", 1799},
    };
    for (const auto& row : rows) {
        VisitHarness visit;
        visit.dir().Write("Zelgarth.cfg", std::string("A\r\nB\r\n\r\n") + row.limit + "\r\n");
        std::int32_t allowance = 0;
        // Looked at while the first prompt waits, once the limit has been applied.
        visit.keys().At(visit.test.clock.ticks + 36, [&] {
            allowance = visit.door.clock.timeAllowance();
            visit.keys().Type("N");
        });
        ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("1", row.minutesLeft))) << row.name;
        EXPECT_EQ(allowance, row.allowance) << row.name;
    }
}

// Text without a number acts like a limit of 0. No key is queued, so the visit has to end through
// the time limit and not through an answer at the prompt.
TEST(TimeLimitRule, NoNumberOrZeroEndsTheVisitOnTime) {
    for (const char* limit : {"0", "abc"}) {
        VisitHarness visit;
        visit.dir().Write("Zelgarth.cfg", std::string("A\r\nB\r\n\r\n") + limit + "\r\n");
        ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
        EXPECT_NE(visit.link().sent.find("**** Time Limit Exceeded. Call Back Tomorrow ****"),
                  std::string::npos)
            << limit;
    }
}

TEST(Configuration, MissingShortOrOutOfRangeEndsTheVisitWithAReason) {
    const struct {
        const char* name;
        const char* content;  // nullptr: no file
        const char* reason;
    } rows[] = {
        {"missing", nullptr, "File not found"},
        {"three lines", "A\r\nB\r\n\r\n", "Input past end of file"},
        {"limit out of range", "A\r\nB\r\n\r\n40000\r\n", "Overflow"},
    };
    for (const auto& row : rows) {
        VisitHarness visit;
        std::filesystem::remove(visit.dir().path() / "Zelgarth.cfg");
        if (row.content) visit.dir().Write("ZELGARTH.CFG", row.content);
        ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("1", "50000"))) << row.name;
        EXPECT_NE(visit.door.supervision.ErrorReason().find(row.reason), std::string::npos)
            << row.name << ": " << visit.door.supervision.ErrorReason();
        // The caller sees the cleared screen and the colour reset, nothing about the error.
        EXPECT_EQ(visit.link().sent, "\x1b[0m\x1b[2J\x1b[H\x1b[0m") << row.name;
    }
}

TEST(Configuration, InstallersUpperCaseNameIsFound) {
    VisitHarness visit;
    std::filesystem::remove(visit.dir().path() / "Zelgarth.cfg");
    visit.dir().Write("ZELGARTH.CFG", "John\r\nSmith\r\n\r\n45\r\n");
    std::int32_t allowance = 0;
    visit.keys().At(visit.test.clock.ticks + 36, [&] {
        allowance = visit.door.clock.timeAllowance();
        visit.keys().Type("N");
    });
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("1", "180")));
    EXPECT_EQ(allowance, 45 * 60 - 1);
}

}  // namespace
}  // namespace zel::test
