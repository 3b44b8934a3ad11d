// A whole visit of the real door as a remote caller meets it: DOOR.SYS naming COM1, the caller
// on a socket, on the BBS's pty (cooked mode with echo until the door takes it), on two pipes
// or on a pty pair standing in for a serial line. The caller's bytes are compared byte for byte
// where the door fixes them and by form where they are random (the headlines); then both
// screens, the caller's through a terminal emulator and the sysop's painted one, must agree.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/doorrun.h"
#include "tests/support/localnode.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

const std::string kEsc = "\x1b";

// The colour sequences a caller with colour receives; all empty without.
struct Colours {
    explicit Colours(bool on) : on(on) {}
    bool on;
    std::string Sgr(const char* code) const { return on ? kEsc + "[" + code + "m" : ""; }
    std::string Bold() const { return Sgr("1"); }
    std::string Blue() const { return Sgr("34"); }
    std::string Green() const { return Sgr("32"); }
    std::string Yellow() const { return Sgr("33"); }
    std::string Cyan() const { return Sgr("36"); }
    std::string White() const { return Sgr("37"); }
    std::string Clear() const { return on ? kEsc + "[0m" + kEsc + "[2J" + kEsc + "[H" : "\f"; }
};

std::string DateText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

std::string FirstPrompt(const Colours& c) {
    return c.Bold() + c.Cyan() + "Press {" + c.Yellow() + "Y" + c.Cyan() +
           "} to Read Headlines or {" + c.Yellow() + "N" + c.Cyan() + "} to return to BBS.";
}

std::string MenuPrompt(const Colours& c) {
    return c.Cyan() + "Press {" + c.Yellow() + "Y" + c.Cyan() + "} for " + c.Yellow() + "more" +
           c.Cyan() + " Headlines {" + c.Yellow() + "N" + c.Cyan() + "} to return to BBS {" +
           c.Yellow() + "A" + c.Cyan() + "} Add your own Headline.";
}

std::string EntryScreen(const Colours& c) {
    const std::string field = c.on ? kEsc + "[44m" + kEsc + "[37m" + std::string(78, ' ') + kEsc + "[78D" : "";
    return c.Clear() + c.Bold() + "\r\n" + c.Yellow() + "Enter your " + c.Cyan() +
           "Zelgarth Headline" + c.Yellow() + " and press ENTER/RETURN\r\n" + "\r\n" + c.Green() +
           ">" + field;
}

std::string Confirmation(const Colours& c) {
    return "\r\n" + kEsc + "[40m" + "\r\n" + c.Blue() + "Is this correct? {" + c.Yellow() + "Y" +
           c.Blue() + "/" + c.Yellow() + "N" + c.Blue() + "}";
}

// Checks one headline screen as the caller received it: the fixed title block, five headlines
// of the file not shown before (each with its underline), the menu. Returns what is wrong.
std::string CheckHeadlineScreen(const std::string& got, const Colours& c,
                                const std::vector<std::string>& file,
                                const std::vector<std::string>& dates, std::set<std::string>& shown) {
    const std::string rule = std::string(18, ' ') + std::string(40, '-');
    std::string head;
    bool dateFound = false;
    for (const std::string& date : dates) {
        head = c.Clear() + c.Bold() + "\r\n\r\n" + c.Blue() + rule + "\r\n" + c.Yellow() +
               std::string(18, ' ') + "HEADLINES FROM THE DAY BEFORE " + date + "\r\n" + c.Blue() +
               rule + "\r\n" + "\r\n";
        if (got.compare(0, head.size(), head) == 0) {
            dateFound = true;
            break;
        }
    }
    if (!dateFound) return "title block differs";
    std::size_t pos = head.size();
    for (int place = 1; place <= 5; ++place) {
        const std::string open = c.White() + " ";
        if (got.compare(pos, open.size(), open) != 0) return "no headline " + std::to_string(place);
        pos += open.size();
        const std::size_t end = got.find("\r\n", pos);
        if (end == std::string::npos) return "headline without its line end";
        const std::string headline = got.substr(pos, end - pos);
        if (std::find(file.begin(), file.end(), headline) == file.end()) {
            return "not a headline of the file: " + headline;
        }
        if (!shown.insert(headline).second) return "shown twice in one visit: " + headline;
        pos = end + 2;
        const std::string underline =
            c.Blue() + "[" + std::string(headline.size() - 2, '-') + "--]" + "\r\n";
        if (got.compare(pos, underline.size(), underline) != 0) return "underline of " + headline;
        pos += underline.size();
    }
    const std::string tail = "\r\n" + MenuPrompt(c);
    if (got.substr(pos) != tail) return "menu differs: " + Printable(got.substr(pos));
    return "";
}

struct VisitCase {
    CallerLine line;
    bool colour;
};

std::string CaseName(const ::testing::TestParamInfo<VisitCase>& info) {
    return std::string(CallerLineName(info.param.line)) + (info.param.colour ? "Colour" : "Plain");
}

class RemoteCallerVisit : public ::testing::TestWithParam<VisitCase> {
protected:
    RemoteCallerVisit() { CopyDemo(dir); }
    ScratchDir dir;
};

// Each step: the caller's key, then everything received up to the step's last bytes.
TEST_P(RemoteCallerVisit, WholeVisitByteForByte) {
    const VisitCase param = GetParam();
    const Colours c(param.colour);
    const std::vector<std::string> file = TextLines(dir.Read("ZELGART.DAT"));
    const std::string intro = dir.Read(param.colour ? "zel1.ANS" : "zel1.ASC");
    const std::vector<std::string> dates = {DateText(std::time(nullptr)),
                                            DateText(std::time(nullptr) + 120)};
    DoorRun door(dir, {param.line, param.colour, false, {}});
    std::set<std::string> shown;

    // The first output is the clear of the door's start, then the intro as stored.
    const std::string start = c.Clear() + intro + FirstPrompt(c);
    ASSERT_TRUE(door.CallerReceives("to return to BBS.")) << Printable(door.CallerBytes());
    ASSERT_EQ(Printable(door.CallerBytes()), Printable(start));
    std::size_t mark = start.size();

    auto step = [&](const std::string& keys, const std::string& ending) {
        door.CallerTypes(keys);
        const bool arrived = door.CallerReceives(ending, mark);
        std::string got = door.CallerBytes().substr(mark);
        mark += got.size();
        EXPECT_TRUE(arrived) << "after " << Printable(keys) << ": " << Printable(got);
        return got;
    };

    std::string got = step("y", "Add your own Headline.");
    EXPECT_EQ(CheckHeadlineScreen(got, c, file, dates, shown), "") << Printable(got);

    got = step("a", c.on ? kEsc + "[78D" : ">");
    EXPECT_EQ(Printable(got), Printable(EntryScreen(c)));

    // Each key comes back once, as typed: no echo of the line's own, no CR LF for CR.
    const std::string headline = "Remote caller was here";
    for (char key : headline) {
        got = step(std::string(1, key), std::string(1, key));
        EXPECT_EQ(Printable(got), Printable(std::string(1, key)));
    }
    got = step("\r", "Y" + c.Blue() + "/" + c.Yellow() + "N" + c.Blue() + "}");
    EXPECT_EQ(Printable(got), Printable(Confirmation(c)));

    got = step("y", "Add your own Headline.");
    EXPECT_EQ(CheckHeadlineScreen(got, c, TextLines(dir.Read("ZELGART.DAT")), dates, shown), "")
        << Printable(got);

    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
    door.CallerLineEnds(5s);
    EXPECT_EQ(Printable(door.CallerBytes().substr(mark)),
              Printable("\r\n\r\n\r\n\r\n" + std::string(c.on ? kEsc + "[0m" : "")));
    EXPECT_EQ(TextLines(dir.Read("ZELGART.DAT")).back(), headline);
    EXPECT_EQ(door.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, RemoteCallerVisit,
                         ::testing::Values(VisitCase{CallerLine::Socket, true},
                                           VisitCase{CallerLine::Socket, false},
                                           VisitCase{CallerLine::Pty, true},
                                           VisitCase{CallerLine::Pty, false},
                                           VisitCase{CallerLine::Pipes, true},
                                           VisitCase{CallerLine::Serial, true},
                                           VisitCase{CallerLine::Serial, false},
                                           VisitCase{CallerLine::InheritedSocket, true},
                                           VisitCase{CallerLine::InheritedSocket, false},
                                           VisitCase{CallerLine::ConnectBack, true},
                                           VisitCase{CallerLine::ConnectBack, false}),
                         CaseName);

class SameScreens : public ::testing::TestWithParam<CallerLine> {
protected:
    SameScreens() { CopyDemo(dir); }

    // Waits until the sysop's painted screen and the caller's terminal show the same window.
    // Both sides may still be receiving the last pieces of a prompt, so each look takes the
    // caller's bytes as they stand then.
    void ExpectSameScreens(DoorRun& door, const std::string& where) {
        std::string difference, callerStatusRow;
        const bool same = door.BothWaitFor(
            [&](const std::string& callerBytes, const VtScreen& sysop) {
                VtScreen caller(25, 80, true);
                caller.Feed(AsAnsiBbsTerminal(callerBytes));
                callerStatusRow = caller.RowText(25);
                return (difference = ScreenDifference(caller, sysop)).empty();
            },
            15s);
        EXPECT_TRUE(same) << where << ": " << difference;
        EXPECT_EQ(callerStatusRow.find("John Caller"), std::string::npos) << where;
    }

    ScratchDir dir;
};

TEST_P(SameScreens, CallerAndSysopSeeTheSameWindow) {
    DoorRun door(dir, {GetParam(), true, true, {}});
    ASSERT_TRUE(door.HasSysop());
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    ExpectSameScreens(door, "first prompt");
    // The status row is the sysop's: the caller's name and speed, the minutes left.
    EXPECT_TRUE(door.SysopWaitFor([](const VtScreen& s) {
        const std::string row = s.RowText(25);
        return row.find("John Caller") != std::string::npos &&
               row.find("38400 Baud") != std::string::npos && row.find(" 60 min.") != std::string::npos;
    })) << door.SysopRow(25);

    std::size_t mark = door.CallerBytes().size();
    door.CallerTypes("y");
    ASSERT_TRUE(door.CallerReceives("Add your own Headline.", mark));
    ExpectSameScreens(door, "headline screen");

    mark = door.CallerBytes().size();
    door.CallerTypes("a");
    ASSERT_TRUE(door.CallerReceives("[78D", mark));
    door.CallerTypes("Two screens, one picture");
    ASSERT_TRUE(door.CallerReceives("picture", mark));
    ExpectSameScreens(door, "line input");
    door.CallerTypes("\r");
    ASSERT_TRUE(door.CallerReceives("Is this correct?", mark));
    ExpectSameScreens(door, "confirmation");

    mark = door.CallerBytes().size();
    door.CallerTypes("n");  // not confirmed: the entry screen again
    ASSERT_TRUE(door.CallerReceives("[78D", mark));
    ExpectSameScreens(door, "entry again");
    door.CallerTypes("\ry");
    ASSERT_TRUE(door.CallerReceives("Add your own Headline.", mark));
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
    // The goodbye is painted before the hand-back (which then clears the terminal's last row).
    EXPECT_TRUE(door.SysopReceives("Returning to BBS..."));
    EXPECT_EQ(door.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, SameScreens,
                         ::testing::Values(CallerLine::Socket, CallerLine::Pty, CallerLine::Serial),
                         [](const auto& info) { return std::string(CallerLineName(info.param)); });

}  // namespace
}  // namespace zel::test
