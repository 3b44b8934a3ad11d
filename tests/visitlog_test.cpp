// The sysop's log of a visit: why each way of ending a visit is noted, the words of the start,
// the end and a failed start-up, the error trap's lines, and the reason of a file failure kept
// on the status row for the pause before the goodbye.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/errortrap.h"
#include "door/visitlog.h"
#include "platform/linux/eventlog.h"
#include "tests/doorlayer_fixture.h"
#include "tests/support/visit.h"

namespace zel::test {
namespace {

constexpr std::uint8_t kAltH = 35, kAltJ = 36, kAltX = 45;

TEST(VisitLog, EachWayOfEndingIsNotedWithItsReason) {
    struct Row {
        const char* name;
        std::function<void(VisitHarness&)> arrange;
        const char* minutes;
        const char* event;
    };
    const Row rows[] = {
        {"the caller's N", [](VisitHarness& v) { v.keys().Type("yN"); }, "45",
         "visit end: the caller's choice"},
        {"no time left", [](VisitHarness&) {}, "0", "visit end: time limit"},
        {"a caller who types nothing", [](VisitHarness&) {}, "45", "visit end: inactivity"},
        {"the line drops",
         [](VisitHarness& v) { v.keys().At(v.test.clock.ticks + 36, [&v] { v.link().carrierLost = true; }); },
         "45", "visit end: carrier lost"},
        {"a signal from the BBS",
         [](VisitHarness& v) { v.keys().At(v.test.clock.ticks + 36, [&v] { v.test.endRequests.requested = true; }); },
         "45", "visit end: end request"},
        {"the sysop's hang-up", [](VisitHarness& v) { v.keys().PressAlt(kAltH); }, "45",
         "visit end: sysop hang-up"},
        {"the sysop sends the caller back", [](VisitHarness& v) { v.keys().PressAlt(kAltX); }, "45",
         "visit end: sysop sent the caller back"},
        {"no configuration file",
         [](VisitHarness& v) { std::filesystem::remove(v.dir().path() / "Zelgarth.cfg"); }, "45",
         "visit end: error, open "},
    };
    for (const Row& row : rows) {
        VisitHarness visit;
        row.arrange(visit);
        ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("0", row.minutes))) << row.name;
        EXPECT_EQ(VisitEndEvent(visit.door).substr(0, std::string(row.event).size()), row.event)
            << row.name << ": " << VisitEndEvent(visit.door);
    }
}

TEST(VisitLog, StartAndStartUpFailureWords) {
    CallerInfo caller{"John Caller", "38400 BAUD", "1", "1", "45"};
    EXPECT_EQ(VisitStartEvent(caller, DropFileKind::DoorSys, "socket 5", 45),
              "visit start: caller John Caller, DOOR.SYS, line socket 5, 45 minutes");
    EXPECT_EQ(VisitStartEvent(LocalModeCaller(), DropFileKind::Local, "local", 60),
              "visit start: caller SysOp, local mode, line local, 60 minutes");
    EXPECT_EQ(StartUpFailureEvent("/srv/door", "node1/door.sys", "ERROR: NODE1/DOOR.SYS not found"),
              "start-up failed in /srv/door for drop file \"node1/door.sys\" (/srv/door/node1/door.sys): "
              "ERROR: NODE1/DOOR.SYS not found");
    EXPECT_EQ(StartUpFailureEvent("/srv/door", "/bbs/door.sys", "ERROR: /BBS/DOOR.SYS not found"),
              "start-up failed in /srv/door for drop file \"/bbs/door.sys\": ERROR: /BBS/DOOR.SYS not found");
    EXPECT_EQ(StartUpFailureEvent("/srv/door", "", "unknown option --x"),
              "start-up failed in /srv/door: unknown option --x");
}

// The start names the minutes the visit really has, after the configured limit (the demo's
// 60), and comes first even when the visit ends before the limit is known.
TEST(VisitLog, TheStartNamesTheMinutesOfTheVisitAndComesFirst) {
    struct Row {
        const char* name;
        CallerInfo caller;
        const char* configuration;  // nullptr: no Zelgarth.cfg
        std::vector<std::string> firstLines;
    };
    const std::string start = "visit start: caller ";
    const Row rows[] = {
        {"local mode, 180 cut to 60", LocalModeCaller(), "A\r\nB\r\n\r\n60\r\n",
         {start + "SysOp, DOOR.SYS, line test, 60 minutes"}},
        {"fewer minutes than the limit", VisitHarness::RemoteCaller("1", "45"), "A\r\nB\r\n\r\n60\r\n",
         {start + "JOHN O'BRIEN-SMITH, DOOR.SYS, line test, 45 minutes"}},
        {"a limit of 29.6", VisitHarness::RemoteCaller("1", "45"), "A\r\nB\r\n\r\n29.6\r\n",
         {start + "JOHN O'BRIEN-SMITH, DOOR.SYS, line test, 30 minutes"}},
        {"a limit of 0 ends the visit at once", VisitHarness::RemoteCaller("1", "45"), "A\r\nB\r\n\r\n0\r\n",
         {start + "JOHN O'BRIEN-SMITH, DOOR.SYS, line test, 0 minutes"}},
        {"no time left in the drop file", VisitHarness::RemoteCaller("1", "0"), "A\r\nB\r\n\r\n60\r\n",
         {start + "JOHN O'BRIEN-SMITH, DOOR.SYS, line test, 0 minutes"}},
        {"no configuration: the drop file's minutes, then the error", VisitHarness::RemoteCaller("1", "45"),
         nullptr, {start + "JOHN O'BRIEN-SMITH, DOOR.SYS, line test, 45 minutes", "error 53 (open "}},
        {"a limit that is no 16-bit number", VisitHarness::RemoteCaller("1", "45"), "A\r\nB\r\n\r\n-99999\r\n",
         {start + "JOHN O'BRIEN-SMITH, DOOR.SYS, line test, 45 minutes", "error 6 ("}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VisitHarness visit;
        if (row.configuration) {
            visit.dir().Write("Zelgarth.cfg", row.configuration);
        } else {
            std::filesystem::remove(visit.dir().path() / "Zelgarth.cfg");
        }
        visit.keys().Type("yN");
        try {
            RunVisit(visit.door, row.caller, {DropFileKind::DoorSys, "test"});
        } catch (const VisitEnded&) {
            visit.ended = true;
        }
        ASSERT_TRUE(visit.ended);
        const std::vector<std::string>& lines = visit.test.log.lines;
        ASSERT_GE(lines.size(), row.firstLines.size());
        for (std::size_t i = 0; i < row.firstLines.size(); ++i) {
            EXPECT_EQ(lines[i].substr(0, row.firstLines[i].size()), row.firstLines[i]) << i;
        }
        EXPECT_EQ(visit.test.log.With("visit start").size(), 1u);
    }
}

TEST(VisitLog, LineOfTheLogFile) {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 9;
    when.tm_hour = 7;
    when.tm_min = 5;
    when.tm_sec = 3;
    EXPECT_EQ(EventLogLine(when, 3, 4242, "visit end: inactivity"),
              "2026-03-09 07:05:03 node 3 pid 4242 visit end: inactivity");
    // A caller's name from a drop file cannot put terminal controls into the sysop's log.
    EXPECT_EQ(EventLogLine(when, 0, 1, std::string("caller \x1b[2J\r\nX\x7f\xb0")),
              std::string("2026-03-09 07:05:03 node 0 pid 1 caller ?[2J??X?\xb0"));
}

// The events of the log file, in their order (each line's stamp, node and pid cut off).
std::vector<std::string> EventsIn(const std::filesystem::path& file) {
    std::vector<std::string> events;
    if (!std::filesystem::exists(file)) return events;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t pid = line.find(" pid ");
        const std::size_t event = pid == std::string::npos ? pid : line.find(' ', pid + 5);
        events.push_back(event == std::string::npos ? line : line.substr(event + 1));
    }
    return events;
}

// The door holds its log until its first screen is on its way: nothing reaches the file
// meanwhile, then every line in the order written, the set-up's outcome placed first.
TEST(VisitLog, HeldLinesReachTheFileInTheirOrderTheSetUpsOutcomeFirst) {
    ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "ZELGARTH.LOG";
    FileEventLog log(file.string(), 2);
    log.Write("before the hold");
    log.Hold();
    log.Write("visit start");
    log.Write("the second line");
    log.WriteFirstHeld("monitor: the node's socket is not served");
    EXPECT_EQ(EventsIn(file), std::vector<std::string>{"before the hold"});
    log.WriteHeld();
    log.Write("visit end");
    log.WriteHeld();  // nothing held any more: writes nothing twice
    EXPECT_EQ(EventsIn(file), (std::vector<std::string>{
                                  "before the hold", "monitor: the node's socket is not served",
                                  "visit start", "the second line", "visit end"}));
}

TEST(ErrorTrap, EveryErrorItTakesIsLogged) {
    TestDoor t{CallerOptions{}};
    int attempts = 0;
    t.tp.keyboard.Type("C");
    const int result = Trapped(*t.door, [&] {
        if (++attempts == 1) throw FileError(ErrorCode::permissionDenied, "ZELGART.DAT", "append to ./ZELGART.DAT: held");
        return 7;
    });
    EXPECT_EQ(result, 7);
    ASSERT_EQ(t.tp.log.lines.size(), 1u);
    EXPECT_EQ(t.tp.log.lines[0], "error 70 (append to ./ZELGART.DAT: held), the caller is asked to try again");
}

TEST(ErrorTrap, TheReasonStaysOnTheStatusRowForThePauseBeforeTheGoodbye) {
    VisitHarness visit;
    std::filesystem::remove(visit.dir().path() / "Zelgarth.cfg");
    std::vector<std::string> painted;
    visit.test.console.onPaint = [&] { painted.push_back(RowText(visit.Screen(), 25)); };
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("1", "45")));
    // The pause paints the reason first; the goodbye comes only after it.
    std::size_t reasonAt = painted.size(), goodbyeAt = painted.size();
    for (std::size_t i = 0; i < painted.size(); ++i) {
        if (reasonAt == painted.size() && painted[i].find("File not found") != std::string::npos) reasonAt = i;
        if (painted[i].find("Returning to BBS") != std::string::npos) goodbyeAt = i;
    }
    ASSERT_LT(reasonAt, painted.size());
    EXPECT_GT(goodbyeAt, reasonAt);
    EXPECT_EQ(visit.test.log.With("error 53").size(), 1u);
}

// The pause holds the reason on a watched status row only: with nobody watching, a missing
// configuration gives the caller back at once, as a carrier loss does.
TEST(ErrorTrap, ThePauseBeforeTheGoodbyeIsOnlyForAWatchingSysop) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "nobody watching");
        VisitHarness visit;
        visit.test.console.watched = watched;
        std::filesystem::remove(visit.dir().path() / "Zelgarth.cfg");
        const std::uint32_t begin = visit.test.clock.ticks;
        ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("1", "45")));
        const std::uint32_t pause = static_cast<std::uint32_t>(visit.door.config[Setting::missingFilePauseTicks]);
        EXPECT_EQ(visit.test.clock.ticks - begin >= pause, watched) << visit.test.clock.ticks - begin;
        EXPECT_EQ(visit.test.log.With("error 53").size(), 1u);
    }
}

TEST(ErrorTrap, AShellThatCannotStartAtAPromptEndsThroughTheTrap) {
    VisitHarness visit;
    visit.test.shell.fails = true;
    visit.keys().Type("y");  // the intro is cut; the sysop's Alt+J comes at the first prompt
    visit.keys().At(visit.test.clock.ticks + 36, [&] { visit.keys().PressAlt(kAltJ); });
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("1", "45")));
    EXPECT_EQ(visit.door.supervision.End(), VisitEnd::Error);
    EXPECT_TRUE(visit.link().sent.ends_with("\x1b[0m")) << "the caller's colours are reset";
    EXPECT_NE(RowText(visit.Screen(), 25).find("Returning to BBS"), std::string::npos);
    EXPECT_EQ(visit.test.log.With("error 53 (cannot start the shell), the visit ends").size(), 1u);
}

}  // namespace
}  // namespace zel::test
