// The real door in local mode, as a sysop meets it in a terminal: the intro, the first prompt
// and the status row; each way out restores the terminal and ends with status 0; the start-up
// error lines; and every drop-file kind, naming port 0 and run with --local, showing its caller
// on the status row.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/localnode.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

std::string Cols(const std::string& row, int from, int count) {
    // Rows are UTF-8; the compared parts are plain ASCII, so bytes and columns agree up to
    // the first non-ASCII cell of the row.
    return row.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

bool TerminalIsCooked(const Fd& master) {
    termios settings{};
    tcgetattr(master.get(), &settings);
    return (settings.c_lflag & ECHO) && (settings.c_lflag & ICANON) && (settings.c_iflag & ICRNL);
}

TEST(LocalDoor, ShowsIntroPromptAndStatusRowThenNReturnsCleanly) {
    ScratchDir dir;
    CopyDemo(dir);
    LocalNode node(dir);
    ASSERT_TRUE(node.WaitForText("to Read Headlines")) << node.Screen();
    const std::string screen = node.Screen();
    EXPECT_NE(screen.find("Z E L G A R T H"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press {Y} to Read Headlines or {N} to return to BBS."), std::string::npos);
    const std::string status = node.Row(25);
    EXPECT_EQ(Cols(status, 1, 7), " Sysop ");
    EXPECT_EQ(Cols(status, 42, 10), "Local Mode");
    EXPECT_EQ(Cols(status, 72, 9), " 60 min. ");  // 180 minutes cut to the demo's limit
    EXPECT_EQ(node.AttributeAt(25, 2), 0x1B);      // light cyan on blue
    EXPECT_EQ(node.AttributeAt(25, 80), 0x1B);

    node.Type("N");
    EXPECT_EQ(node.Wait(), 0);
    EXPECT_TRUE(TerminalIsCooked(node.terminal()));
}

TEST(LocalDoor, TerminatingSignalsEndTheVisitAndRestoreTheTerminal) {
    // Every signal whose default would end the process, as the system or a sysop may send it.
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                       SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
        ScratchDir dir;
        CopyDemo(dir);
        LocalNode node(dir);
        ASSERT_TRUE(node.WaitForText("to Read Headlines"));
        kill(node.process().pid(), signal);
        EXPECT_EQ(node.Wait(5s), 0) << "signal " << signal;
        EXPECT_TRUE(TerminalIsCooked(node.terminal())) << "signal " << signal;
        // The alternate screen is left, after it was entered.
        node.Screen();  // takes in what arrived
        const std::string& bytes = node.Received();
        EXPECT_GT(bytes.rfind("\x1b[?1049l"), bytes.rfind("\x1b[?1049h")) << "signal " << signal;
        EXPECT_NE(dir.Read("ZELGARTH.LOG").find("visit end: end request\r\n"), std::string::npos)
            << "signal " << signal;
    }
}

TEST(LocalDoor, AFaultGivesTheTerminalBackAndStillEndsAsTheFault) {
    // No core file in the scratch directory.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler reports the memory faults: only the abort is the door's.
    const std::vector<int> faults = {SIGABRT};
#else
    const std::vector<int> faults = {SIGSEGV, SIGBUS, SIGABRT};
#endif
    for (int signal : faults) {
        ScratchDir dir;
        CopyDemo(dir);
        LocalNode node(dir);
        ASSERT_TRUE(node.WaitForText("to Read Headlines"));
        kill(node.process().pid(), signal);
        EXPECT_EQ(node.Wait(5s), -signal - 1000) << "signal " << signal;
        EXPECT_TRUE(TerminalIsCooked(node.terminal())) << "signal " << signal;
        node.Screen();  // takes in what arrived
        const std::string& bytes = node.Received();
        EXPECT_GT(bytes.rfind("\x1b[?1049l"), bytes.rfind("\x1b[?1049h")) << "signal " << signal;
    }
}

TEST(LocalDoor, ATerminalThatCannotShowTheScreenIsNamedAndTheDoorEnds) {
    struct Row {
        const char* name;
        const char* term;  // "TERM" alone: not set at all
        const char* why;
    };
    const Row rows[] = {
        {"TERM not set", "TERM", "TERM is not set"},
        {"TERM empty", "TERM=", "TERM is not set"},
        {"an unknown type", "TERM=no-such-terminal", "\"no-such-terminal\" (TERM) is not known here"},
        {"a type that cannot place the cursor", "TERM=dumb", "\"dumb\" (TERM) cannot place the cursor"},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        CopyDemo(dir);
        LocalNode node(dir, {}, {row.term});
        EXPECT_EQ(node.Wait(10s), 1) << row.name;
        node.Screen();  // takes in what arrived
        const std::string& shown = node.Received();
        EXPECT_NE(shown.find(std::string("zelgarth: the local screen cannot be shown: ")), std::string::npos)
            << row.name << ": " << Printable(shown);
        EXPECT_NE(shown.find(row.why), std::string::npos) << row.name << ": " << Printable(shown);
        EXPECT_TRUE(TerminalIsCooked(node.terminal())) << row.name;
        EXPECT_NE(dir.Read("ZELGARTH.LOG").find(row.why), std::string::npos) << row.name;
    }
}

TEST(LocalDoor, SysopReturnsTheCallerWithAltR) {
    ScratchDir dir;
    CopyDemo(dir);
    LocalNode node(dir);
    ASSERT_TRUE(node.WaitForText("to Read Headlines"));
    node.Type("\x1br");
    EXPECT_EQ(node.Wait(5s), 0);
    EXPECT_TRUE(TerminalIsCooked(node.terminal()));
}

TEST(LocalDoor, MissingConfigurationEndsTheVisitAndTellsTheSysopWhy) {
    ScratchDir dir;
    CopyDemo(dir);
    std::filesystem::remove(dir.path() / "Zelgarth.cfg");
    LocalNode node(dir);
    EXPECT_EQ(node.Wait(), 0);
    node.Screen();
    EXPECT_NE(node.Received().find("File not found"), std::string::npos);
    EXPECT_NE(node.Received().find("Zelgarth.cfg"), std::string::npos);
    EXPECT_TRUE(TerminalIsCooked(node.terminal()));
}

TEST(LocalDoor, MissingDropFileStopsWithTheErrorLine) {
    ScratchDir dir;
    CopyDemo(dir);
    LocalNode node(dir, {"--local", "/no/such/door.sys"});
    EXPECT_EQ(node.Wait(), 0);
    node.Screen();
    EXPECT_NE(node.Received().find(
                  "\r\nERROR: /NO/SUCH/DOOR.SYS not found or BBS type not recognized\r\n"),
              std::string::npos)
        << node.Received();
}

TEST(LocalDoor, UnknownKindStopsWithTheErrorLine) {
    ScratchDir dir;
    CopyDemo(dir);
    dir.Write("caller.txt", "nothing\r\n");
    LocalNode node(dir, {"--local", "caller.txt"});
    EXPECT_EQ(node.Wait(), 0);
    node.Screen();
    EXPECT_NE(node.Received().find("ERROR: CALLER.TXT not found or BBS type not recognized"),
              std::string::npos);
}

TEST(LocalDoor, ShortDropFileStopsWithOneLineAndStatusOne) {
    ScratchDir dir;
    CopyDemo(dir);
    dir.Write("door.sys", "COM0:\r\n2400\r\n");
    LocalNode node(dir, {"--local", "door.sys"});
    EXPECT_EQ(node.Wait(), 1);
    node.Screen();
    EXPECT_NE(node.Received().find("DOOR.SYS"), std::string::npos) << node.Received();
    EXPECT_NE(node.Received().find("missing"), std::string::npos) << node.Received();
}

// Drop files as BBSes write them, all naming port 0, with 45 minutes left, tried by the sysop
// at the door's own terminal (--local); the demo's limit of 60 leaves 45, a limit of 30 cuts
// them.
std::string Lines(std::initializer_list<std::pair<int, std::string>> set, int count) {
    std::vector<std::string> lines(static_cast<std::size_t>(count));
    for (const auto& [number, text] : set) lines[static_cast<std::size_t>(number - 1)] = text;
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::string PcBoardRecord() {
    std::string record(128, ' ');
    record[11] = 'Y';
    record.replace(18, 5, "9600 ");
    const std::string name = "MARY ANN ST.CLAIR";
    record.replace(84, name.size(), name);
    record[109] = 45;
    record[110] = 0;
    record[125] = '0';
    return record;
}

TEST(LocalDoor, EveryDropFileKindShowsItsCallerAndMinutes) {
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* shown;
    } kinds[] = {
        {"DorInfo", "DORINFO1.DEF",
         Lines({{4, "COM0"}, {5, "2400 BAUD,N,8,1"}, {7, "JOHN"}, {8, "O'BRIEN-SMITH"}, {10, "1"}, {12, "45"}}, 13),
         "John O'Brien-Smith"},
        {"DoorSys", "DOOR.SYS", Lines({{1, "COM0:"}, {2, "2400"}, {10, "MARY ANN ST.CLAIR"}, {19, "45"}, {20, "GR"}}, 52),
         "Mary Ann St.Clair"},
        {"InfoBbs", "INFO.BBS", Lines({{1, "JOHN DOE"}, {2, "2400 Baud"}, {3, "1"}, {5, "TRUE"}, {7, "45"}, {8, "TRUE"}}, 9),
         "John Doe"},
        {"CallInf", "CALLINFO.BBS",
         Lines({{1, "JOHN DOE"}, {2, "4"}, {5, "45"}, {6, "COLOR"}, {28, "LOCAL"}, {29, "COM1"}}, 31), "John Doe"},
        {"SfDat", "SFDOORS.DAT", Lines({{2, "JOHN DOE"}, {5, "2400"}, {6, "0"}, {7, "45"}, {10, "TRUE"}}, 12),
         "John Doe"},
        {"ChainTxt", "CHAIN.TXT", Lines({{3, "JOHN DOE"}, {14, "1"}, {16, "2700"}, {20, "2400"}, {21, "0"}}, 32),
         "John Doe"},
        {"PcBoard", "PCBOARD.SYS", PcBoardRecord(), "Mary Ann St.Clair"},
    };
    for (const auto& kind : kinds) {
        for (const char* limit : {"60", "30"}) {
            ScratchDir dir;
            CopyDemo(dir);
            dir.Write("Zelgarth.cfg", std::string("Sysop\r\nZelgarth\r\n\r\n") + limit + "\r\n");
            // Written in lower case: the door finds it from the upper-cased path.
            std::string lower = kind.file;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            dir.Write(lower, kind.bytes);
            LocalNode node(dir, {"--local", (dir.path() / lower).string()});
            ASSERT_TRUE(node.WaitForText("to Read Headlines")) << kind.name << "\n" << node.Screen();
            const std::string status = node.Row(25);
            const std::string minutes = std::string(limit) == "30" ? " 30 min. " : " 45 min. ";
            EXPECT_EQ(Cols(status, 2, std::string(kind.shown).size()), kind.shown) << kind.name;
            EXPECT_EQ(Cols(status, 42, 10), "Local Mode") << kind.name;
            EXPECT_EQ(Cols(status, 72, 9), minutes) << kind.name << " limit " << limit;
            node.Type("N");
            EXPECT_EQ(node.Wait(), 0) << kind.name;
        }
    }
}

}  // namespace
}  // namespace zel::test
