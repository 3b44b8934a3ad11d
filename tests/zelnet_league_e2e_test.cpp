// Two boards of one league on this machine, with the real mailer and tosser: each board its own
// door directory, its own mailer on a loopback port and its own tosser configuration, linked as
// two nodes of one test network. A caller's headline on one board, added through the real door,
// reaches the other board's data file by export, scan, one mail session, toss and import, both
// ways; every step run twice duplicates nothing; an import killed halfway and run again leaves
// each headline exactly once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/doorrun.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const kBinkd = "/usr/sbin/binkd";
const char* const kCrashmail = "/usr/bin/crashmail";

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// True when something listens on 127.0.0.1:port (from /proc/net/tcp: connecting to find out
// would start a session the mailer logs as failed).
bool Listening(int port) {
    std::ifstream in("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// One board: its door directory (a copy of the demo) and its mail system's directories.
struct Board {
    Board(const std::string& name, int node, int peerNode, int port, int peerPort) : name(name), node(node) {
        CopyDemo(door);
        root = mail.path();
        for (const char* sub : {"inbound", "inbound-unsecure", "inbound-tmp", "outbound", "packets", "createpkt",
                                "tmp", "msg/ZELGARTH", "msg/BAD", "msg/NETMAIL", "log", "run"}) {
            fs::create_directories(root / sub);
        }
        const std::string r = root.string();
        const std::string self = "21:1/" + std::to_string(node);
        const std::string peer = "21:1/" + std::to_string(peerNode);
        WriteFile(root / "binkd.cfg",
                  "domain testnet " + r + "/outbound 21\n"
                  "address " + self + "@testnet\n"
                  "sysname \"Board " + name + "\"\nsysop \"Sysop " + name + "\"\nlocation \"Test\"\n"
                  "nodeinfo 115200,TCP,BINKP\n"
                  "listen 127.0.0.1:" + std::to_string(port) + "\n"
                  "bindaddr 127.0.0.1\n"
                  "inbound " + r + "/inbound\n"
                  "inbound-nonsecure " + r + "/inbound-unsecure\n"
                  "temp-inbound " + r + "/inbound-tmp\n"
                  "node " + peer + "@testnet -md 127.0.0.1:" + std::to_string(peerPort) + " SESSIONPW\n"
                  "send-if-pwd\nkill-dup-partial-files\nkill-old-partial-files 1d\nkill-old-bsy 1h\n"
                  "timeout 30s\nconnect-timeout 10s\nconlog 0\nloglevel 6\n"
                  "log " + r + "/log/binkd.log\npid-file " + r + "/run/binkd.pid\n");
        WriteFile(root / "crashmail.prefs",
                  "SYSOP \"Sysop " + name + "\"\n"
                  "LOGFILE \"" + r + "/log/crashmail.log\"\nLOGLEVEL 5\n"
                  "DUPEFILE \"" + r + "/crashmail.dupes\" 10000\nDUPEMODE BAD\nLOOPMODE LOG+BAD\n"
                  "MAXPKTSIZE 50\nMAXBUNDLESIZE 100\nDEFAULTZONE 21\n"
                  "INBOUND \"" + r + "/inbound\"\nOUTBOUND \"" + r + "/outbound\"\nTEMPDIR \"" + r + "/tmp\"\n"
                  "CREATEPKTDIR \"" + r + "/createpkt\"\nPACKETDIR \"" + r + "/packets\"\n"
                  "STATSFILE \"" + r + "/crashmail.stats\"\n"
                  "CHECKSEENBY\nIMPORTSEENBY\nCHECKPKTDEST\n"
                  "AKA " + self + "\nDOMAIN \"testnet\"\n"
                  "NODE " + peer + " \"\" \"PKTPW\"\n"
                  "NETMAIL \"NETMAIL\" " + self + " MSG \"" + r + "/msg/NETMAIL\"\n"
                  "AREA \"BAD\" " + self + " MSG \"" + r + "/msg/BAD\"\n"
                  "AREA \"ZELGARTH\" " + self + " MSG \"" + r + "/msg/ZELGARTH\"\n"
                  "EXPORT " + peer + "\n");
        door.Write("zelnet.cfg",
                   "address " + self + "\narea ZELGARTH\nmessages " + r + "/msg/ZELGARTH\n"
                   "board Board " + name + " of the test league\n"
                   "crashmail-config " + r + "/crashmail.prefs\n"
                   "crashmail-log " + r + "/log/crashmail.log\n"
                   "binkd-log " + r + "/log/binkd.log\n"
                   "unfinished-packets " + r + "/createpkt\n");
    }

    // Runs a program to its end with its output in the board's log directory; the exit status.
    int Run(std::vector<std::string> argv, std::chrono::milliseconds deadline = 30s) {
        const Fd out(::open((root / "log/programs.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
        ChildLaunch launch;
        launch.argv = std::move(argv);
        launch.cwd = door.path().string();
        launch.stdoutFd = out.get();
        Child child(launch);
        return child.Wait(deadline);
    }
    int Zelnet(const std::string& command) { return Run({ZEL_ZELNET_BINARY, "-d", door.path().string(), command}); }
    int Crashmail(const std::string& command) {
        return Run({kCrashmail, "SETTINGS", (root / "crashmail.prefs").string(), command});
    }
    std::vector<std::string> Headlines() const { return TextLines(door.Read("ZELGART.DAT")); }

    std::string name;
    int node;
    ScratchDir door;
    ScratchDir mail;
    fs::path root;
};

// A caller adds `headline` on the board through the real door.
void CallerAdds(Board& board, const std::string& headline) {
    DoorRun door(board.door, {CallerLine::Socket, false, false, {}});
    ASSERT_TRUE(door.CallerReceives("to return to BBS.")) << Printable(door.CallerBytes());
    std::size_t mark = door.CallerBytes().size();
    const auto step = [&](const std::string& keys, const std::string& ending) {
        ASSERT_TRUE(door.CallerTypes(keys));
        ASSERT_TRUE(door.CallerReceives(ending, mark)) << Printable(door.CallerBytes().substr(mark));
        mark = door.CallerBytes().size();
    };
    step("y", "Add your own Headline.");
    step("a", ">");
    step(headline + "\r", "Is this correct? {Y/N}");
    step("y", "Add your own Headline.");
    ASSERT_TRUE(door.CallerTypes("n"));
    EXPECT_EQ(door.ExitStatus(), 0);
}

class League : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kBinkd, X_OK) != 0 || ::access(kCrashmail, X_OK) != 0) {
            GTEST_SKIP() << "binkd and crashmail are not installed (scripts/install-deps.sh installs them)";
        }
        const int portA = FreeLoopbackPort(), portB = FreeLoopbackPort();
        ASSERT_GT(portA, 0);
        ASSERT_GT(portB, 0);
        a = std::make_unique<Board>("A", 100, 101, portA, portB);
        b = std::make_unique<Board>("B", 101, 100, portB, portA);
        serverA = StartServer(*a, portA);
        serverB = StartServer(*b, portB);
        // The first run marks where export starts: the demo's headlines stay on their board.
        ASSERT_EQ(a->Zelnet("export"), 0);
        ASSERT_EQ(b->Zelnet("export"), 0);
    }

    std::unique_ptr<Child> StartServer(Board& board, int port) {
        const Fd null(::open("/dev/null", O_WRONLY));
        ChildLaunch launch;
        launch.argv = {kBinkd, "-s", (board.root / "binkd.cfg").string()};
        launch.stdoutFd = null.get();
        auto child = std::make_unique<Child>(launch);
        for (int i = 0; i < 1000 && !Listening(port); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(Listening(port)) << "binkd of board " << board.name << " does not listen on " << port;
        return child;
    }

    // One mail session from `from` to `to`, which must end well in the caller's log.
    void Session(Board& from, const Board& to) {
        const std::string log = ReadFile(from.root / "log/binkd.log");
        ASSERT_EQ(from.Run({kBinkd, "-p", "-P", "21:1/" + std::to_string(to.node) + "@testnet",
                            (from.root / "binkd.cfg").string()}),
                  0);
        const std::string added = ReadFile(from.root / "log/binkd.log").substr(log.size());
        EXPECT_NE(added.find("done (to 21:1/" + std::to_string(to.node) + "@testnet, OK"), std::string::npos) << added;
    }

    // The whole road from `from` to `to`.
    void Carry(Board& from, Board& to) {
        ASSERT_EQ(from.Zelnet("export"), 0);
        ASSERT_EQ(from.Crashmail("SCAN"), 0);
        Session(from, to);
        ASSERT_EQ(to.Crashmail("TOSS"), 0);
        ASSERT_EQ(to.Zelnet("import"), 0);
        // The poster sees its message gone on.
        ASSERT_EQ(from.Zelnet("export"), 0);
    }

    void TearDown() override {
        for (auto* server : {serverA.get(), serverB.get()}) {
            if (server != nullptr) ::kill(server->pid(), SIGTERM);
        }
        for (auto* server : {serverA.get(), serverB.get()}) {
            if (server != nullptr) server->Wait(5s);
        }
    }

    std::unique_ptr<Board> a, b;
    std::unique_ptr<Child> serverA, serverB;
};

TEST_F(League, CallersHeadlinesReachTheOtherBoardOnceEachWay) {
    const std::string fromA = "Dragon seen over the harbour of board A";
    const std::string fromB = "Board B's mayor eats his own hat";
    const std::vector<std::string> demoA = a->Headlines(), demoB = b->Headlines();
    CallerAdds(*a, fromA);
    CallerAdds(*b, fromB);

    for (int round = 0; round < 2; ++round) {
        Carry(*a, *b);
        Carry(*b, *a);
    }
    std::vector<std::string> expectA = demoA, expectB = demoB;
    expectA.push_back(fromA);
    expectA.push_back(fromB);
    expectB.push_back(fromB);
    expectB.push_back(fromA);
    EXPECT_EQ(a->Headlines(), expectA);
    EXPECT_EQ(b->Headlines(), expectB);
    EXPECT_EQ(ReadFile(a->door.path() / "ZELGART.DAT").substr(ReadFile(a->door.path() / "ZELGART.DAT").size() - 2), "\r\n");

    // Each board sent its one headline once and saw it leave; status says so and finds no failure.
    for (Board* board : {a.get(), b.get()}) {
        const fs::path out = board->mail.path() / "status.out";
        const Fd file(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ChildLaunch launch;
        launch.argv = {ZEL_ZELNET_BINARY, "-d", board->door.path().string(), "status"};
        launch.stdoutFd = file.get();
        Child status(launch);
        EXPECT_EQ(status.Wait(10s), 0) << ReadFile(out);
        const std::string text = ReadFile(out);
        EXPECT_NE(text.find("exported: 1 headlines seen sent"), std::string::npos) << text;
        EXPECT_NE(text.find("imported: 1 headlines"), std::string::npos) << text;
        EXPECT_NE(text.find("0 handed over"), std::string::npos) << text;
        EXPECT_NE(text.find("last success: "), std::string::npos) << text;
    }
}

TEST_F(League, ImportKilledHalfwayAndRunAgainLeavesEachHeadlineOnce) {
    // Many headlines from A, appended as callers' lines, so that B's import takes long enough
    // to be killed in the middle of its appends.
    constexpr int kCount = 3000;
    {
        std::ofstream data(a->door.path() / "ZELGART.DAT", std::ios::binary | std::ios::app);
        for (int i = 0; i < kCount; ++i) data << "Headline number " << i << " from A\r\n";
    }
    ASSERT_EQ(a->Zelnet("export"), 0);
    ASSERT_EQ(a->Crashmail("SCAN"), 0);
    Session(*a, *b);
    ASSERT_EQ(b->Crashmail("TOSS"), 0);

    const std::size_t before = b->Headlines().size();
    const fs::path data = b->door.path() / "ZELGART.DAT";
    const std::uintmax_t startSize = fs::file_size(data);
    ChildLaunch launch;
    launch.argv = {ZEL_ZELNET_BINARY, "-d", b->door.path().string(), "import"};
    const Fd null(::open("/dev/null", O_WRONLY));
    launch.stdoutFd = null.get();
    Child import(launch);
    // Killed once some of its lines are in (and, unless the machine stalls the test, long
    // before all are).
    for (int i = 0; i < 2000000 && import.Running(); ++i) {
        if (fs::file_size(data) > startSize + 2000) {
            ::kill(import.pid(), SIGKILL);
            break;
        }
    }
    import.Wait(10s);
    const std::size_t partly = b->Headlines().size() - before;
    ASSERT_EQ(b->Zelnet("import"), 0);
    ASSERT_EQ(b->Zelnet("import"), 0);
    ASSERT_EQ(b->Zelnet("export"), 0);  // the imported lines are not sent back

    const std::vector<std::string> lines = b->Headlines();
    EXPECT_EQ(lines.size(), before + kCount) << "partly: " << partly;
    for (int i = 0; i < kCount; ++i) {
        const std::string line = "Headline number " + std::to_string(i) + " from A";
        ASSERT_EQ(Count(lines, line), 1u) << line;
    }
    EXPECT_EQ(ReadFile(b->door.path() / "zelnet.sta").find("\nout "), std::string::npos);
    EXPECT_GT(partly, 0u);
    if (partly == static_cast<std::size_t>(kCount)) std::cout << "note: the kill came after the last append\n";
}

TEST_F(League, ScanKilledHalfwayLosesNothing) {
    // The tosser killed while it builds its packets has marked messages sent whose packets it
    // never finished; its next run deletes them. zelnet hands those headlines over again.
    constexpr int kCount = 3000;
    {
        std::ofstream data(a->door.path() / "ZELGART.DAT", std::ios::binary | std::ios::app);
        for (int i = 0; i < kCount; ++i) data << "Scanned headline " << i << " from A\r\n";
    }
    ASSERT_EQ(a->Zelnet("export"), 0);
    ChildLaunch launch;
    launch.argv = {kCrashmail, "SETTINGS", (a->root / "crashmail.prefs").string(), "SCAN"};
    const Fd null(::open("/dev/null", O_WRONLY));
    launch.stdoutFd = null.get();
    Child scan(launch);
    bool killedHalfway = false;
    for (int i = 0; i < 2000000 && scan.Running(); ++i) {
        if (!fs::is_empty(a->root / "createpkt")) {
            ::kill(scan.pid(), SIGKILL);
            killedHalfway = true;
            break;
        }
    }
    scan.Wait(10s);
    if (!killedHalfway) GTEST_SKIP() << "the scan ended before the test could kill it (a stalled machine)";
    ASSERT_TRUE(fs::exists(a->root / "crashmail.prefs.busy"));

    for (int round = 0; round < 2; ++round) Carry(*a, *b);
    const std::vector<std::string> lines = b->Headlines();
    for (int i = 0; i < kCount; ++i) {
        const std::string line = "Scanned headline " + std::to_string(i) + " from A";
        ASSERT_EQ(Count(lines, line), 1u) << line;
    }
    const std::string log = ReadFile(a->door.path() / "zelnet.log");
    EXPECT_NE(log.find("removed crashmail's stale lock"), std::string::npos) << log;
    EXPECT_NE(log.find("headlines handed over again"), std::string::npos) << log;
}

}  // namespace
}  // namespace zel::test
