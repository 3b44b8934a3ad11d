// The real door as Linux BBS hosts start it, over a pty and over a socket: a drop file naming
// port 0 for a caller on standard input and output (no status row, no sysop keys on that
// line), DOOR32.SYS, the keys callers' terminals send (Backspace as DEL and as BS, a lone ESC,
// cursor keys), the first screen as an xterm-class terminal shows it, the end after a hang-up,
// and broken drop files and wrong options answered where the caller never sees them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/doorrun.h"
#include "tests/support/localnode.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// The sysop's hot keys as a caller's terminal can send them: ESC j (shell), ESC = (a minute
// more), NUL + 35 (Alt+H's scan code), NUL + 36 (Alt+J's), ESC h (hang up).
const std::string kHotKeysFromTheCaller = std::string("\x1bj\x1b=") + '\0' + "#" + '\0' + "$\x1bh";

const std::string kErase = "\b \b \b \b";

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
}

// DOOR.SYS as hosts write it for a caller on standard input and output: COM0:.
std::string PortZeroDoorSys() {
    std::string bytes = DoorSysFile(true);
    bytes.replace(0, 5, "COM0:");
    return bytes;
}

// The end of the data file: its last line.
std::string LastHeadline(const ScratchDir& dir) {
    const std::string stored = dir.Read("ZELGART.DAT");
    return stored.substr(stored.rfind('\n', stored.size() - 2) + 1);
}

// Types `keys` and waits for the headline menu after them.
bool TheMenuFollows(DoorRun& door, const std::string& keys) {
    const std::size_t mark = door.CallerBytes().size();
    door.CallerTypes(keys);
    return door.CallerReceives("Add your own Headline.", mark);
}

class HostLine : public ::testing::TestWithParam<CallerLine> {
protected:
    HostLine() { CopyDemo(dir); }

    DoorRunOptions Options(const std::string& dropFile = "", const std::string& name = "DOOR.SYS") {
        DoorRunOptions options;
        options.line = GetParam();
        options.dropFile = dropFile;
        options.dropFileName = name;
        return options;
    }

    // From the first prompt to the headline menu and on into the input field.
    void ToTheInputField(DoorRun& door) {
        ASSERT_TRUE(door.CallerReceives("to return to BBS."));
        const std::size_t mark = door.CallerBytes().size();
        ASSERT_TRUE(TheMenuFollows(door, "y"));
        door.CallerTypes("a");
        ASSERT_TRUE(door.CallerReceives("[78D", mark));
    }

    // Types `keys` into the field, confirms, and waits for the next headline screen.
    void StoreHeadline(DoorRun& door, const std::string& keys) {
        const std::size_t mark = door.CallerBytes().size();
        door.CallerTypes(keys + "\r");
        ASSERT_TRUE(door.CallerReceives("Is this correct?", mark))
            << Printable(door.CallerBytes().substr(mark));
        door.CallerTypes("y");
        ASSERT_TRUE(door.CallerReceives("Add your own Headline.", mark));
    }

    void Leave(DoorRun& door) {
        door.CallerTypes("n");
        EXPECT_EQ(door.ExitStatus(), 0);
        EXPECT_EQ(door.StandardError(), "");
    }

    ScratchDir dir;
};

TEST_P(HostLine, PortZeroFromAHostGivesTheCallerNoStatusRowAndNoHotKeys) {
    DoorRun door(dir, Options(PortZeroDoorSys()));
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    const std::string first = door.CallerBytes();
    // The door's own screen and nothing of a sysop's: no terminal set-up, no status row.
    EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J\x1b[H", 0), 0u) << Printable(first.substr(0, 60));
    for (const char* never : {"min.", "John Caller", "\x1b[?1049h", "\x1b(B"}) {
        EXPECT_EQ(first.find(never), std::string::npos) << Printable(never);
    }

    door.CallerTypes(kHotKeysFromTheCaller);
    ASSERT_TRUE(TheMenuFollows(door, "y"));
    EXPECT_TRUE(door.Running());
    for (const char* never : {"shelled to DOS", "Hanging Up", "Returning"}) {
        EXPECT_EQ(door.CallerBytes().find(never), std::string::npos) << never;
    }
    Leave(door);
}

TEST_P(HostLine, PortZeroWithTheSysopsTerminalNamedKeepsTheSysopsKeysThere) {
    DoorRunOptions options = Options(PortZeroDoorSys());
    options.sysopTerminal = true;
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    auto statusShows = [&](const char* text) {
        return door.SysopWaitFor(
            [&](const VtScreen& s) { return s.RowText(25).find(text) != std::string::npos; });
    };
    ASSERT_TRUE(statusShows("John Caller")) << door.SysopRow(25);
    ASSERT_TRUE(statusShows(" 60 min. ")) << door.SysopRow(25);

    // A minute more from the caller's line is text; from the sysop's keyboard it is a minute.
    door.CallerTypes("\x1b=");
    ASSERT_TRUE(TheMenuFollows(door, "y"));
    EXPECT_TRUE(statusShows(" 60 min. ")) << door.SysopRow(25);
    door.SysopTypes("\x1b=");
    EXPECT_TRUE(statusShows(" 61 min. ")) << door.SysopRow(25);
    EXPECT_EQ(door.CallerBytes().find("min."), std::string::npos);
    Leave(door);
}

TEST_P(HostLine, Door32SysVisitOnStandardInputAndOutput) {
    // As a host writes it for a caller on stdio: comm type 0, handle 0, LF line ends, lower
    // case name, no real name but an alias, a fixed 546 minutes, colour, node 2.
    const std::string door32 = Joined(
        {"0", "0", "115200", "THE ZELGARTH BBS", "14", "", "ZED CALLER", "50", "546", "1", "2"},
        "\n");
    DoorRunOptions options = Options(door32, "DOOR32.SYS");
    options.sysopTerminal = true;
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    EXPECT_NE(door.CallerBytes().find("\x1b[1m"), std::string::npos);  // colour
    ASSERT_TRUE(door.SysopWaitFor([](const VtScreen& s) {
        const std::string row = s.RowText(25);
        return row.find("Zed Caller") != std::string::npos &&
               row.find(" 60 min. ") != std::string::npos;  // 546 cut to the demo's limit
    })) << door.SysopRow(25);
    ASSERT_TRUE(TheMenuFollows(door, "y"));
    Leave(door);
}

TEST(HostSocket, Door32SysAloneNamesTheInheritedSocket) {
    ScratchDir dir;
    CopyDemo(dir);
    DoorRunOptions options;
    options.line = CallerLine::InheritedSocket;
    options.socketOption = false;  // only DOOR32.SYS comm type 2 and line 2 say where
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    ASSERT_TRUE(TheMenuFollows(door, "y"));
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
}

TEST_P(HostLine, StdioOnTheCommandLineWinsOverASerialDeviceForThePort) {
    DoorRunOptions options = Options();
    options.env = {"ZELGARTH_COM1=/nonexistent/ttyS0"};
    options.arguments = {"--stdio"};
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    Leave(door);
}

TEST_P(HostLine, BackspaceErasesAsDelAndAsBs) {
    for (const char* backspace : {"\x7f", "\b"}) {
        SCOPED_TRACE(Printable(backspace));
        ScratchDir one;
        CopyDemo(one);
        DoorRunOptions options = Options();
        DoorRun door(one, options);
        ToTheInputField(door);
        const std::size_t mark = door.CallerBytes().size();
        StoreHeadline(door, std::string("Typox") + backspace + "o");
        EXPECT_NE(door.CallerBytes().find("Typox" + kErase + "o", mark), std::string::npos)
            << Printable(door.CallerBytes().substr(mark));
        EXPECT_EQ(LastHeadline(one), "Typoo\r\n");
        Leave(door);
    }
}

TEST_P(HostLine, ALoneEscWipesTheFieldAndCostsNoSecondKey) {
    DoorRun door(dir, Options());
    ToTheInputField(door);
    std::size_t mark = door.CallerBytes().size();
    door.CallerTypes("abc");
    ASSERT_TRUE(door.CallerReceives("abc", mark));
    mark = door.CallerBytes().size();
    door.CallerTypes("\x1b");
    // The ESC alone, with nothing after it, takes the three back.
    ASSERT_TRUE(door.CallerReceives(kErase + kErase + kErase, mark))
        << Printable(door.CallerBytes().substr(mark));
    StoreHeadline(door, "Hello");
    EXPECT_EQ(LastHeadline(dir), "Hello\r\n");
    Leave(door);
}

TEST_P(HostLine, CursorKeysDoNothingAtTheMenuOrInTheField) {
    DoorRun door(dir, Options());
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    ASSERT_TRUE(TheMenuFollows(door, "y"));
    // Up, Up in application mode, Home, F1: none of them is the A of Add.
    const std::size_t mark = door.CallerBytes().size();
    ASSERT_TRUE(TheMenuFollows(door, "\x1b[A\x1bOA\x1b[1~\x1bOPy"));
    EXPECT_EQ(door.CallerBytes().find("[78D", mark), std::string::npos);

    door.CallerTypes("a");
    ASSERT_TRUE(door.CallerReceives("[78D", mark));
    StoreHeadline(door, "Arrow\x1b[D\x1b[Ckeys");
    EXPECT_EQ(LastHeadline(dir), "Arrowkeys\r\n");
    Leave(door);
}

TEST_P(HostLine, TheFirstScreenAfterTheIntroStartsAtTheTopOfAnXtermClassTerminal) {
    DoorRun door(dir, Options());
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    ASSERT_TRUE(TheMenuFollows(door, "y"));
    VtScreen terminal(25, 80, true);
    terminal.Feed(AsXtermWithPcFont(door.CallerBytes()));
    EXPECT_EQ(terminal.RowText(1), std::string(80, ' '));
    EXPECT_NE(terminal.RowText(3).find("------------"), std::string::npos) << terminal.RowText(3);
    EXPECT_NE(terminal.RowText(4).find("HEADLINES FROM THE DAY BEFORE"), std::string::npos)
        << terminal.RowText(4);
    Leave(door);
}

TEST_P(HostLine, TheDoorEndsWhenTheCallerHangsUpOrTheHostSendsSighup) {
    for (bool sighup : {false, true}) {
        SCOPED_TRACE(sighup ? "SIGHUP" : "hang-up");
        ScratchDir one;
        CopyDemo(one);
        DoorRun door(one, Options(PortZeroDoorSys()));
        ASSERT_TRUE(door.CallerReceives("to return to BBS."));
        if (sighup) {
            door.Signal(SIGHUP);
        } else {
            door.HangUpCaller();
        }
        EXPECT_EQ(door.ExitStatus(), 0);
        EXPECT_EQ(door.StandardError(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, HostLine, ::testing::Values(CallerLine::Pty, CallerLine::Socket),
                         [](const auto& info) { return std::string(CallerLineName(info.param)); });

// 127 bytes of no text at all, as a host that writes some other record leaves them.
std::string BinaryRecord(unsigned seed, char portByte) {
    std::string bytes;
    for (unsigned state = seed; bytes.size() < 127;) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 16));
    }
    bytes[125] = portByte;
    return bytes;
}

TEST(HostDropFile, ABrokenOneEndsAtOnceWithItsReasonForTheSysopAndNothingForTheCaller) {
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* reason;
    } rows[] = {
        {"binary PCBOARD.SYS", "PCBOARD.SYS", BinaryRecord(1, '\x04'), "port byte"},
        {"binary PCBOARD.SYS, a letter for the port", "PCBOARD.SYS", BinaryRecord(2, 'e'),
         "port byte"},
        {"binary PCBOARD.SYS of 0xFF", "PCBOARD.SYS", std::string(127, '\xff'), "port byte"},
        {"INFO.BBS port 65536", "INFO.BBS",
         Joined({"JOHN DOE", "2400", "65536", "30", "FALSE", "x", "45", "TRUE", "x"}, "\r\n"),
         "line 3 names no port"},
    };
    for (const auto& row : rows) {
        for (bool sysop : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (sysop ? ", sysop's terminal named" : ""));
            ScratchDir dir;
            CopyDemo(dir);
            DoorRunOptions options;
            options.sysopTerminal = sysop;
            options.dropFileName = row.file;
            options.dropFile = row.bytes;
            DoorRun door(dir, options);
            EXPECT_EQ(door.ExitStatus(), 1);
            EXPECT_EQ(door.CallerBytes(), "");
            EXPECT_EQ(door.StandardError(), "");
            if (sysop) {
                EXPECT_TRUE(door.SysopSees(row.reason)) << door.SysopScreenText();
                EXPECT_TRUE(door.SysopSees(row.file)) << door.SysopScreenText();
            }
        }
    }
}

TEST(HostDropFile, MinutesThatOverflowAreTheMostTimeNotNone) {
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
    } rows[] = {
        {"DORINFO1.DEF, a huge time", "DORINFO1.DEF",
         Joined({"BBS", "SYS", "OP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "CALLER", "x", "1", "30",
                 "999999999"},
                "\r\n")},
        {"CHAIN.TXT, seconds past the most minutes", "CHAIN.TXT",
         Joined({"1", "JC", "JOHN CALLER", "", "33", "M", "0", "x", "80", "25", "30", "0", "0", "1",
                 "1", "2147483647", "x", "x", "x", "38400", "1", "x", "x", "x", "x", "x", "x", "x",
                 "x", "x"},
                "\r\n")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        CopyDemo(dir);
        DoorRunOptions options;
        options.dropFileName = row.file;
        options.dropFile = row.bytes;
        DoorRun door(dir, options);
        ASSERT_TRUE(door.CallerReceives("to return to BBS.")) << Printable(door.CallerBytes());
        EXPECT_EQ(door.CallerBytes().find("Time Limit Exceeded"), std::string::npos);
        door.CallerTypes("n");
        EXPECT_EQ(door.ExitStatus(), 0);
    }
}

TEST(HostCommandLine, AWrongOptionIsToldToTheSysopNeverToTheCaller) {
    for (bool sysop : {false, true}) {
        SCOPED_TRACE(sysop ? "sysop's terminal named" : "no sysop's terminal");
        ScratchDir dir;
        CopyDemo(dir);
        DoorRunOptions options;
        options.sysopTerminal = sysop;
        options.arguments = {"--sokcet", "5"};
        DoorRun door(dir, options);
        EXPECT_EQ(door.ExitStatus(), 2);
        EXPECT_EQ(door.CallerBytes(), "");
        EXPECT_EQ(door.StandardError(), "");
        if (sysop) {
            EXPECT_TRUE(door.SysopSees("zelgarth: unknown option --sokcet"))
                << door.SysopScreenText();
            EXPECT_TRUE(door.SysopSees("Usage: zelgarth [options] [DROPFILE]"));
        }
    }
}

TEST(HostCommandLine, HelpAndVersionGoToStandardOutput) {
    const struct {
        const char* option;
        std::string starts;
    } rows[] = {
        {"--help", "Usage: zelgarth [options] [DROPFILE]\n"},
        {"--version", std::string("zelgarth ") + ZEL_VERSION + "\n"},
    };
    for (const auto& row : rows) {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        Fd reader(out[0]);
        Fd writer(out[1]);
        ScratchDir dir;
        ChildLaunch launch;
        launch.argv = {ZEL_DOOR_BINARY, row.option};
        launch.cwd = dir.path().string();
        launch.stdoutFd = writer.get();
        Fd errors(open("/dev/null", O_WRONLY | O_CLOEXEC));
        launch.stderrFd = errors.get();
        Child child(launch);
        writer.Reset();
        std::string got;
        reader.ReadUntil(got, [](const std::string&) { return false; }, 5s);
        EXPECT_EQ(child.Wait(), 0) << row.option;
        EXPECT_EQ(got.rfind(row.starts, 0), 0u) << row.option << ": " << got;
    }
}

}  // namespace
}  // namespace zel::test
