// The installer as its user meets it: the real zelinstl in a real 80x25 terminal (tmux, on a
// server of the test's own), keys sent as typed, the pane read back, and the files it leaves in
// a scratch directory checked byte for byte, and the door started afterwards in that directory.
// Also a start without "setup.dat" in a plain shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/localnode.h"
#include "tests/support/process.h"

namespace zel {
namespace {

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// One tmux server and session of its own, running the installer in `dir`; killed at the end.
class InstallerTerminal {
public:
    // `runAs`: words before the program's name (setpriv and its options, to run it as another
    // user).
    // `arguments`: the program's, each quoted already.
    explicit InstallerTerminal(const std::filesystem::path& dir, const std::string& runAs = "",
                               const std::string& arguments = "") {
        socket = "zelinstl-e2e-" + std::to_string(std::random_device{}());
        const std::string program = std::string(ZEL_INSTALLER_BINARY);
        const std::string shell = "cd " + Quote(dir.string()) + " && " + runAs + Quote(program) +
                                  arguments + "; echo EXIT=$?; sleep 600";
        Tmux("new-session -d -x 80 -y 25 -s form " + Quote(shell));
    }
    ~InstallerTerminal() { Tmux("kill-server"); }

    void Keys(const std::string& keys) { Tmux("send-keys -t form " + keys); }
    std::string Pane() { return Output(Command("capture-pane -p -t form")); }
    // The pane's rows, 1 to 25, with trailing blanks dropped as tmux prints them.
    std::vector<std::string> PaneRows() {
        std::vector<std::string> rows;
        const std::string pane = Pane();
        std::size_t start = 0;
        for (std::size_t end = pane.find('\n'); end != std::string::npos;
             end = pane.find('\n', start)) {
            rows.push_back(pane.substr(start, end - start));
            start = end + 1;
        }
        return rows;
    }

    // Waits (up to ten seconds) until the pane shows `text`.
    bool WaitFor(const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (Pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::string Command(const std::string& args) const {
        return "tmux -L " + socket + " -f /dev/null " + args + " 2>/dev/null";
    }
    void Tmux(const std::string& args) const {
        if (std::system(Command(args).c_str()) != 0) {
            // kill-server at the end may find the server gone already.
        }
    }
    std::string socket;
};

// G, 45, Enter, Q at the form, as a sysop types them, and the installer's end.
void SetTimeLimitTo45AndSave(InstallerTerminal& terminal) {
    ASSERT_TRUE(terminal.WaitFor("Time Limit for User (10 to 90): 60")) << terminal.Pane();
    terminal.Keys("G");
    ASSERT_TRUE(terminal.WaitFor("Time Limit for User (10 to 90): ?")) << terminal.Pane();
    terminal.Keys("4 5 Enter");
    ASSERT_TRUE(terminal.WaitFor("Time Limit for User (10 to 90): 45")) << terminal.Pane();
    terminal.Keys("Q");
    ASSERT_TRUE(terminal.WaitFor("EXIT=0")) << terminal.Pane();
}

const std::string kSetup = "John\r\nSmith\r\n\r\n60\r\n";

class InstallerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    }
    test::ScratchDir dir;
};

TEST_F(InstallerEndToEnd, GThen45ThenEnterThenQWritesBothFiles) {
    dir.Write("setup.dat", kSetup);
    InstallerTerminal terminal(dir.path());
    ASSERT_TRUE(terminal.WaitFor("Zelgarth ver 6.01 Installation Routine")) << terminal.Pane();
    ASSERT_NO_FATAL_FAILURE(SetTimeLimitTo45AndSave(terminal));
    // The closing screen: an empty line, the message, another empty line.
    const std::vector<std::string> rows = terminal.PaneRows();
    ASSERT_GE(rows.size(), 4u) << terminal.Pane();
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "Have successfully created the ZELGARTH.CFG control file.");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(rows[3], "EXIT=0");

    const std::string expected = "John\r\nSmith\r\n\r\n45\r\n";
    EXPECT_EQ(expected.size(), 19u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ZELGARTH.CFG", "setup.dat"}));
    EXPECT_EQ(dir.Read("ZELGARTH.CFG"), expected);
    EXPECT_EQ(dir.Read("setup.dat"), expected);
}

TEST_F(InstallerEndToEnd, ASaveInAReadOnlyDirectoryRewritesTheWritableFilesInPlace) {
    namespace fs = std::filesystem;
    dir.Write("setup.dat", kSetup);
    dir.Write("ZELGARTH.CFG", kSetup);
    const auto writable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    for (const char* name : {"setup.dat", "ZELGARTH.CFG"}) fs::permissions(dir.path() / name, writable);
    struct stat before {};
    ASSERT_EQ(stat((dir.path() / "setup.dat").c_str(), &before), 0);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root makes files anywhere: the sysop's installer runs as a user who cannot.
    const std::string runAs =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (!runAs.empty() && std::system((runAs + "test -x " + Quote(ZEL_INSTALLER_BINARY)).c_str()) != 0) {
        GTEST_SKIP() << "the build lies where another user cannot run it";
    }
    InstallerTerminal terminal(dir.path(), runAs);
    ASSERT_TRUE(terminal.WaitFor("Zelgarth ver 6.01 Installation Routine")) << terminal.Pane();
    ASSERT_NO_FATAL_FAILURE(SetTimeLimitTo45AndSave(terminal));
    EXPECT_TRUE(terminal.WaitFor("EXIT=0")) << terminal.Pane();
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);

    const std::string expected = "John\r\nSmith\r\n\r\n45\r\n";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ZELGARTH.CFG", "setup.dat"}));
    EXPECT_EQ(dir.Read("ZELGARTH.CFG"), expected);
    EXPECT_EQ(dir.Read("setup.dat"), expected);
    struct stat after {};
    ASSERT_EQ(stat((dir.path() / "setup.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten where it was";
    EXPECT_EQ(fs::status(dir.path() / "setup.dat").permissions(), writable);
    EXPECT_EQ(fs::status(dir.path() / "ZELGARTH.CFG").permissions(), writable);
}

TEST_F(InstallerEndToEnd, QWithoutEditsWritesBackTheFirstFourLinesOfSetupDat) {
    dir.Write("setup.dat", "John\nSmith, Jr\r\n\" r \"\r\n abc\r\nfifth\r\nsixth");
    InstallerTerminal terminal(dir.path());
    ASSERT_TRUE(terminal.WaitFor("Time Limit for User (10 to 90):  abc")) << terminal.Pane();
    terminal.Keys("q");
    ASSERT_TRUE(terminal.WaitFor("EXIT=0")) << terminal.Pane();
    const std::string expected = "John\r\nSmith, Jr\r\n\" r \"\r\n abc\r\n";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ZELGARTH.CFG", "setup.dat"}));
    EXPECT_EQ(dir.Read("ZELGARTH.CFG"), expected);
    EXPECT_EQ(dir.Read("setup.dat"), expected);
}

// The installer's save reaches the door: in a copy of the demo directory, whose configuration
// allows 60 minutes, a limit of 45 cuts a local caller's 180 minutes to 45.
TEST_F(InstallerEndToEnd, TheDoorStartedAfterTheSaveUsesTheNewTimeLimit) {
    test::CopyDemo(dir);
    const std::vector<std::string> demoFiles = dir.Names();
    {
        InstallerTerminal terminal(dir.path());
        ASSERT_NO_FATAL_FAILURE(SetTimeLimitTo45AndSave(terminal));
    }
    // The demo's own spellings are kept: no second copy beside them.
    EXPECT_EQ(dir.Names(), demoFiles);
    EXPECT_EQ(dir.Read("Zelgarth.cfg"), "Sysop\r\nZelgarth\r\n\r\n45\r\n");
    EXPECT_EQ(dir.Read("setup.dat"), "Sysop\r\nZelgarth\r\n\r\n45\r\n");

    test::LocalNode door(dir);
    ASSERT_TRUE(door.WaitForText("to Read Headlines")) << door.Screen();
    // The status row is plain ASCII, so its bytes and columns agree.
    EXPECT_EQ(door.Row(25).substr(71, 9), " 45 min. ") << door.Row(25);
    door.Type("N");
    EXPECT_EQ(door.Wait(), 0);
}

// zelinstl --new DIR as a new sysop runs it: the repository's demo standing in for the
// package's, the form opened in the new directory on a real terminal, and the door started there
// afterwards with the saved limit.
TEST_F(InstallerEndToEnd, TheFormOpensInTheNewDoorDirectory) {
    const std::string demo = ZEL_SOURCE_DIR "/demo";
    {
        InstallerTerminal terminal(dir.path(), "ZELGARTH_DEMO=" + Quote(demo) + " ",
                                   " --new board");
        ASSERT_TRUE(terminal.WaitFor("SysOp First Name : Sysop")) << terminal.Pane();
        ASSERT_NO_FATAL_FAILURE(SetTimeLimitTo45AndSave(terminal));
        const std::vector<std::string> rows = terminal.PaneRows();
        ASSERT_GE(rows.size(), 5u) << terminal.Pane();
        EXPECT_EQ(rows[0], "Made the door directory board from " + demo + ".");
        EXPECT_EQ(rows[2], "Have successfully created the ZELGARTH.CFG control file.");
        EXPECT_EQ(rows[4], "EXIT=0");
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"board"});
    test::ScratchDir expected;
    test::CopyDemo(expected);
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "board")) {
        made.push_back(entry.path().filename());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, expected.Names());
    for (const char* name : {"setup.dat", "Zelgarth.cfg"}) {
        std::ifstream in(dir.path() / "board" / name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes, "Sysop\r\nZelgarth\r\n\r\n45\r\n") << name;
    }
}

// Run in a directory that holds files, --new never opens the form.
TEST_F(InstallerEndToEnd, NewIntoADirectoryThatHoldsFilesOpensNoForm) {
    dir.Write("setup.dat", kSetup);
    InstallerTerminal terminal(dir.path(), "ZELGARTH_DEMO=" + Quote(ZEL_SOURCE_DIR "/demo") + " ",
                               " --new .");
    ASSERT_TRUE(terminal.WaitFor("EXIT=1")) << terminal.Pane();
    EXPECT_EQ(terminal.Pane().find("Installation Routine"), std::string::npos);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"setup.dat"});
    EXPECT_EQ(dir.Read("setup.dat"), kSetup);
}

TEST_F(InstallerEndToEnd, XAfterAnEditedNameWritesNothing) {
    dir.Write("setup.dat", kSetup);
    InstallerTerminal terminal(dir.path());
    ASSERT_TRUE(terminal.WaitFor("SysOp First Name : John")) << terminal.Pane();
    terminal.Keys("b J a x BSpace n e Enter");
    ASSERT_TRUE(terminal.WaitFor("SysOp First Name : Jane")) << terminal.Pane();
    terminal.Keys("x");
    ASSERT_TRUE(terminal.WaitFor("EXIT=0")) << terminal.Pane();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"setup.dat"});
    EXPECT_EQ(dir.Read("setup.dat"), kSetup);
}

TEST_F(InstallerEndToEnd, AFileThatCannotBeWrittenIsNamedOnACleanTerminal) {
    dir.Write("setup.dat", kSetup);
    std::filesystem::create_directory(dir.path() / "ZELGARTH.CFG");
    InstallerTerminal terminal(dir.path());
    ASSERT_TRUE(terminal.WaitFor("Installation Routine")) << terminal.Pane();
    terminal.Keys("q");
    ASSERT_TRUE(terminal.WaitFor("EXIT=1")) << terminal.Pane();
    const std::string pane = terminal.Pane();
    EXPECT_NE(pane.find("zelinstl: Path/File access error: ZELGARTH.CFG"), std::string::npos)
        << pane;
    EXPECT_EQ(pane.find("Installation Routine"), std::string::npos) << pane;
    EXPECT_EQ(dir.Read("setup.dat"), kSetup);
}

TEST(InstallerSignals, EveryTerminatingSignalEndsTheFormWithTheTerminalGivenBack) {
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
        test::ScratchDir dir;
        test::CopyDemo(dir);
        const std::string setup = dir.Read("setup.dat");
        test::PtyPair pty = test::OpenPty();
        termios found{};
        ASSERT_EQ(tcgetattr(pty.slave.get(), &found), 0);
        test::ChildLaunch launch;
        launch.argv = {ZEL_INSTALLER_BINARY};
        launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = launch.stderrFd = launch.controllingTty = pty.slave.get();
        test::Child installer(launch);
        std::string shown;
        ASSERT_TRUE(pty.master.ReadUntilContains(shown, "Installation Routine")) << signal;
        kill(installer.pid(), signal);
        std::string after;
        pty.master.ReadUntil(after, [](const std::string& bytes) {
            return bytes.find("\x1b[?1049l") != std::string::npos;
        });
        EXPECT_EQ(installer.Wait(), 0) << "signal " << signal;
        EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos) << "signal " << signal;
        termios left{};
        ASSERT_EQ(tcgetattr(pty.slave.get(), &left), 0);
        EXPECT_EQ(left.c_lflag, found.c_lflag) << "signal " << signal;
        EXPECT_EQ(left.c_iflag, found.c_iflag) << "signal " << signal;
        EXPECT_EQ(left.c_oflag, found.c_oflag) << "signal " << signal;
        EXPECT_EQ(dir.Read("setup.dat"), setup) << "nothing is saved";
    }
}

// Outside a door directory the installer says where one comes from and leaves nothing behind;
// in one, its failure goes to the door's log as well.
TEST(InstallerStart, AMissingOrShortSetupFileStopsBeforeTheFormWritingNoLogOfItsOwn) {
    struct Row {
        const char* name;
        const char* setup;  // nullptr: no file
        const char* message;
        bool withLog = false;  // a door directory whose log is there already
        bool sparse = false;   // the file is made 2 GB long, all of it a hole
    };
    const Row rows[] = {
        {"missing", nullptr, "zelinstl: File not found: setup.dat\n"},
        {"missing beside the door's log", nullptr, "zelinstl: File not found: setup.dat\n", true},
        {"three lines", "John\r\nSmith\r\n\r\n", "zelinstl: Input past end of file: setup.dat\n"},
        {"three lines beside the door's log", "John\r\nSmith\r\n\r\n",
         "zelinstl: Input past end of file: setup.dat\n", true},
        {"a sparse file of 2 GB", "", "zelinstl: Input past end of file: setup.dat\n", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScratchDir dir;
        if (row.setup != nullptr) dir.Write("setup.dat", row.setup);
        if (row.withLog) dir.Write("ZELGARTH.LOG", "");
        if (row.sparse) std::filesystem::resize_file(dir.path() / "setup.dat", std::uintmax_t{2} << 30);
        const std::string output = Output("cd " + Quote(dir.path().string()) + " && " +
                                          Quote(ZEL_INSTALLER_BINARY) +
                                          " </dev/null 2>&1; echo \"EXIT=$?\"");
        ASSERT_TRUE(output.starts_with(row.message)) << output;
        EXPECT_TRUE(output.ends_with("EXIT=1\n")) << output;
        // A missing setup.dat says where a door directory comes from: the demo one, by its path.
        const bool missing = row.setup == nullptr;
        EXPECT_EQ(output.find("is no door directory") != std::string::npos, missing) << output;
        EXPECT_EQ(output.find(dir.path().string()) != std::string::npos, missing) << output;
        EXPECT_EQ(output.find("/share/zelgarth/demo and set it up") != std::string::npos, missing)
            << output;
        EXPECT_EQ(output.find("zelinstl --new DIR") != std::string::npos, missing) << output;
        EXPECT_EQ(dir.Names().size(), (row.setup != nullptr ? 1u : 0u) + (row.withLog ? 1u : 0u));
        if (!row.withLog) continue;
        // The same failure in the door's log, for the sysop who looks there.
        const std::string log = dir.Read("ZELGARTH.LOG");
        const std::string failure = std::string(row.message).substr(std::string("zelinstl: ").size());
        EXPECT_NE(log.find(" pid "), std::string::npos) << log;
        EXPECT_NE(log.find("setup failed: " + failure.substr(0, failure.size() - 1) + "\r\n"),
                  std::string::npos)
            << log;
    }
}

}  // namespace
}  // namespace zel
