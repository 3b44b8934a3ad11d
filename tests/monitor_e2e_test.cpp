// The sysop's monitor with real processes: headless doors with socket callers serve their sysop
// side on the node sockets, and zelmon runs on a pty read through a terminal emulator. The
// tests list the nodes, attach, type the sysop's keys, detach, and check that monitors that
// die, stall or belong to another user change nothing for the caller.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "monitoring/protocol.h"
#include "monitoring/nodesocket.h"
#include "tests/support/doorrun.h"
#include "tests/support/localnode.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

const std::string kAltC = "\x1b" "c";
const std::string kAltEquals = "\x1b=";
const std::string kDetach = "\x1d";
const std::string kDown = "\x1b[B";

constexpr std::string_view kFirstPrompt = "to return to BBS.";

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// zelmon on its own pty, run in `cwd` with these arguments.
std::unique_ptr<LocalNode> StartMonitor(const ScratchDir& cwd, std::vector<std::string> arguments = {},
                                        std::vector<std::string> env = {}) {
    return std::make_unique<LocalNode>(cwd, std::move(arguments), std::move(env), ZEL_MONITOR_BINARY);
}

// The socket files a directory holds now.
std::vector<std::string> SocketsIn(const std::filesystem::path& directory) {
    return NodeSocketsIn(directory.string());
}

// Waits until `count` doors have their sockets in the directory.
bool WaitForSockets(const std::filesystem::path& directory, std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        if (SocketsIn(directory).size() >= count) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// What the caller's terminal shows now.
std::unique_ptr<VtScreen> CallerScreen(DoorRun& door) {
    auto screen = std::make_unique<VtScreen>(25, 80, true);
    screen->Feed(AsAnsiBbsTerminal(door.CallerBytes()));
    return screen;
}

// Waits until the monitor shows the caller's window cell for cell; the difference otherwise.
std::string WaitForSameWindow(DoorRun& door, LocalNode& monitor) {
    std::string difference;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        difference = ScreenDifference(*CallerScreen(door), monitor.View());
        if (difference.empty()) return "";
        monitor.WaitFor([](const std::string&) { return false; }, 20ms);
    }
    return difference;
}

// The list's row (1-based) that shows this caller; 0 when none does.
int ListRowOf(LocalNode& monitor, const std::string& caller) {
    for (int row = 4; row <= 24; ++row) {
        if (Contains(monitor.Row(row), caller)) return row;
    }
    return 0;
}

// Chooses the caller's row on the list and attaches.
void AttachFromList(LocalNode& monitor, const std::string& caller) {
    ASSERT_TRUE(monitor.WaitForText(caller)) << monitor.Screen();
    const int row = ListRowOf(monitor, caller);
    for (int i = 4; i < row; ++i) monitor.Type(kDown);
    monitor.Type("\r");
}

class Monitor : public ::testing::Test {
protected:
    Monitor() {
        CopyDemo(doorDir);
        CopyDemo(secondDir);
    }

    std::filesystem::path Sockets() const { return runDir.path() / "nodes"; }
    std::string RunSetting() const { return "ZELGARTH_RUN=" + Sockets().string(); }

    std::unique_ptr<DoorRun> StartDoor(const ScratchDir& dir, const std::string& name, int node) {
        DoorRunOptions options;
        options.env = {RunSetting()};
        options.dropFile = DoorSysFile(true, 60, name);
        options.arguments = {"--node", std::to_string(node)};
        auto door = std::make_unique<DoorRun>(dir, options);
        EXPECT_TRUE(door->CallerReceives(kFirstPrompt));
        return door;
    }

    ScratchDir runDir;     // holds the shared socket directory
    ScratchDir doorDir;    // the first door's files
    ScratchDir secondDir;  // the second door's
};

TEST_F(Monitor, ListsTheRunningNodesWithTheirCallers) {
    auto ann = StartDoor(doorDir, "ANN CALLER", 1);
    auto bob = StartDoor(secondDir, "BOB CALLER", 2);
    ASSERT_TRUE(WaitForSockets(Sockets(), 2));
    struct stat directory {};
    ASSERT_EQ(stat(Sockets().c_str(), &directory), 0);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);

    auto monitor = StartMonitor(runDir, {}, {RunSetting()});
    ASSERT_TRUE(monitor->WaitFor([](const std::string& s) {
        return Contains(s, "Ann Caller") && Contains(s, "Bob Caller");
    })) << monitor->Screen();
    EXPECT_EQ(ListRowOf(*monitor, "Ann Caller"), 4);
    EXPECT_EQ(ListRowOf(*monitor, "Bob Caller"), 5);
    EXPECT_EQ(SocketsIn(Sockets()), (std::vector<std::string>{"node1.sock", "node2.sock"}));
    for (const std::string caller : {"Ann Caller", "Bob Caller"}) {
        const std::string row = monitor->Row(ListRowOf(*monitor, caller));
        EXPECT_EQ(row.substr(0, 5), caller == "Ann Caller" ? "    1" : "    2") << row;
        EXPECT_TRUE(Contains(row, "38400 Baud")) << row;
        EXPECT_TRUE(Contains(row, " 60 ")) << row;  // minutes left
        EXPECT_TRUE(Contains(row, "intro")) << row;
    }

    // A caller who moves on shows on the list.
    bob->CallerTypes("y");
    EXPECT_TRUE(monitor->WaitFor([&](const std::string&) {
        return Contains(monitor->Row(ListRowOf(*monitor, "Bob Caller")), "headline screen");
    })) << monitor->Screen();

    // A door that ends leaves the list.
    ann->HangUpCaller();
    EXPECT_EQ(ann->ExitStatus(), 0);
    EXPECT_TRUE(monitor->WaitFor([](const std::string& s) { return !Contains(s, "Ann Caller"); }))
        << monitor->Screen();
    monitor->Type("q");
    EXPECT_EQ(monitor->Wait(), 0);
}

TEST_F(Monitor, AttachedMonitorShowsTheCallersScreenAndTheStatusRow) {
    auto ann = StartDoor(doorDir, "ANN CALLER", 1);
    auto bob = StartDoor(secondDir, "BOB CALLER", 2);
    ASSERT_TRUE(WaitForSockets(Sockets(), 2));
    auto monitor = StartMonitor(runDir, {}, {RunSetting()});
    AttachFromList(*monitor, "Bob Caller");

    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
    EXPECT_EQ(WaitForSameWindow(*bob, *monitor), "");
    const std::string status = monitor->Row(25);
    EXPECT_EQ(status.find("Bob Caller"), 1u) << status;
    EXPECT_EQ(status.find("38400 Baud"), 41u) << status;
    EXPECT_EQ(status.find(" 60 min."), 71u) << status;
    EXPECT_EQ(monitor->AttributeAt(25, 1), 0x1B);

    // Live: the caller's next screen reaches the monitor too.
    bob->CallerTypes("y");
    ASSERT_TRUE(bob->CallerReceives("Add your own Headline."));
    ASSERT_TRUE(monitor->WaitForText("Add your own Headline.")) << monitor->Screen();
    EXPECT_EQ(WaitForSameWindow(*bob, *monitor), "");
}

TEST_F(Monitor, ChatWorksBothWaysFromTheMonitor) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();

    std::size_t mark = door->CallerBytes().size();
    monitor->Type(kAltC);
    ASSERT_TRUE(door->CallerReceives("Sysop Chat Mode Entered...", mark));
    ASSERT_TRUE(monitor->WaitForText("ESC to End Chat Mode")) << monitor->Screen();
    monitor->Type("Hi");
    EXPECT_TRUE(door->CallerReceives("Hi", mark));
    door->CallerTypes("Yo");
    EXPECT_TRUE(monitor->WaitForText("HiYo")) << monitor->Screen();
    monitor->Type("\x1b");
    EXPECT_TRUE(door->CallerReceives("Sysop Chat Mode Ended.", mark));
    EXPECT_TRUE(monitor->WaitForText("Sysop Chat Mode Ended.")) << monitor->Screen();
}

TEST_F(Monitor, TimeKeysFromTheMonitorChangeTheStatusRow) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    
    ASSERT_TRUE(monitor->WaitFor([&](const std::string&) {
        return Contains(monitor->Row(25), " 60 min.");
    })) << monitor->Row(25);
    monitor->Type(kAltEquals);
    EXPECT_TRUE(monitor->WaitFor([&](const std::string&) {
        return Contains(monitor->Row(25), " 61 min.");
    })) << monitor->Row(25);
}

TEST_F(Monitor, DetachLeavesTheDoorRunningAndReattachShowsItAgain) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto monitor = StartMonitor(runDir, {}, {RunSetting()});
    AttachFromList(*monitor, "Ann Caller");
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();

    monitor->Type(kDetach);
    ASSERT_TRUE(monitor->WaitForText("Zelgarth nodes in")) << monitor->Screen();
    EXPECT_TRUE(door->Running());

    // The visit goes on meanwhile, and the monitor finds it where it is.
    const std::size_t mark = door->CallerBytes().size();
    door->CallerTypes("y");
    ASSERT_TRUE(door->CallerReceives("Add your own Headline.", mark));
    AttachFromList(*monitor, "Ann Caller");
    ASSERT_TRUE(monitor->WaitForText("Add your own Headline.")) << monitor->Screen();
    EXPECT_EQ(WaitForSameWindow(*door, *monitor), "");

    // Keys still reach the door after the second attach.
    monitor->Type(kAltEquals);
    EXPECT_TRUE(monitor->WaitFor([&](const std::string&) {
        return Contains(monitor->Row(25), " 61 min.");
    })) << monitor->Row(25);
}

TEST_F(Monitor, ShellRunsOnTheMonitorsTerminalWhileTheCallerWaits) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();

    const std::size_t mark = door->CallerBytes().size();
    monitor->Type("\x1bj");
    ASSERT_TRUE(door->CallerReceives("The Sysop has shelled to DOS...", mark));
    ASSERT_TRUE(monitor->WaitForText("Type EXIT to return to door")) << monitor->Screen();
    // The shell is the monitor's own process, on the monitor's terminal.
    // The banner shows before the shell reads its terminal, and what is typed before then may
    // be dropped with the terminal's mode change: type the command again until it answers.
    const std::string answer = "shell-of-" + std::to_string(monitor->process().pid());
    bool answered = false;
    for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
        monitor->Type("echo shell-of-$PPID\r");
        answered = monitor->WaitForText(answer, std::chrono::seconds(5));
    }
    EXPECT_TRUE(answered) << monitor->Screen();
    // The caller's keys wait meanwhile.
    door->CallerTypes("y");
    monitor->Type("exit\r");
    EXPECT_TRUE(door->CallerReceives("The Sysop has Returned from DOS, Thanks for Waiting!", mark));
    EXPECT_TRUE(door->CallerReceives("Add your own Headline.", mark));
    EXPECT_TRUE(monitor->WaitForText("Add your own Headline.")) << monitor->Screen();
}

TEST_F(Monitor, DoorGoesOnWhenTheShellsMonitorVanishes) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
    const std::size_t mark = door->CallerBytes().size();
    monitor->Type("\x1bj");
    ASSERT_TRUE(monitor->WaitForText("Type EXIT to return to door")) << monitor->Screen();
    monitor->Type("echo in-the-$((1+1))\r");
    ASSERT_TRUE(monitor->WaitForText("in-the-2")) << monitor->Screen();
    kill(monitor->process().pid(), SIGKILL);
    EXPECT_TRUE(door->CallerReceives("The Sysop has Returned from DOS", mark));
    door->CallerTypes("y");
    EXPECT_TRUE(door->CallerReceives("Add your own Headline.", mark));
}

// A paste into chat longer than the door's key buffer: every key reaches the caller, in order.
TEST_F(Monitor, APasteIntoChatArrivesWhole) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
    const std::size_t mark = door->CallerBytes().size();
    monitor->Type(kAltC);
    ASSERT_TRUE(door->CallerReceives("Sysop Chat Mode Entered...", mark));
    ASSERT_TRUE(monitor->WaitForText("ESC to End Chat Mode")) << monitor->Screen();

    const std::string paste = "abcdefghijklmnopqrstuvwxyz0123456789";
    monitor->Type(paste);
    EXPECT_TRUE(door->CallerReceives(paste, mark)) << Printable(door->CallerBytes().substr(mark));
    EXPECT_TRUE(monitor->WaitForText(paste)) << monitor->Screen();
}

// Types `keys` into the monitor's terminal as fast as it reads them, reading what it paints
// meanwhile; false when it takes them not all within the deadline.
bool Paste(LocalNode& monitor, std::string_view keys, std::chrono::milliseconds deadline) {
    const int fd = monitor.terminal().get();
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!keys.empty() && std::chrono::steady_clock::now() < end) {
        const ssize_t n = write(fd, keys.data(), keys.size());
        if (n > 0) keys.remove_prefix(static_cast<std::size_t>(n));
        monitor.WaitFor([](const std::string&) { return false; }, 5ms);
    }
    fcntl(fd, F_SETFL, flags);
    return keys.empty();
}

// How long zelmon takes to end, reading its terminal meanwhile; none past the deadline.
std::optional<std::chrono::milliseconds> TimeToEnd(LocalNode& monitor, std::chrono::milliseconds deadline) {
    const auto start = std::chrono::steady_clock::now();
    while (monitor.process().Running()) {
        if (std::chrono::steady_clock::now() - start > deadline) return std::nullopt;
        monitor.WaitFor([](const std::string&) { return false; }, 5ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A door that reads nothing (stopped) while the sysop pastes 64 KB: zelmon keeps reading its
// terminal, so Ctrl-] and the end signals are seen at once; the keys it could not send are
// counted, not waited for.
TEST_F(Monitor, AStoppedDoorLeavesZelmonAnswering) {
    struct Case {
        const char* name;
        int signal;  // 0: the sysop types Ctrl-]
    };
    for (const Case& c : {Case{"Ctrl-]", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        auto door = StartDoor(doorDir, "ANN CALLER", 1);
        auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
        ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
        door->Signal(SIGSTOP);
        ASSERT_TRUE(Paste(*monitor, std::string(64 * 1024, 'x'), kPatience));

        if (c.signal == 0) {
            monitor->Type(kDetach);
        } else {
            kill(monitor->process().pid(), c.signal);
        }
        const auto took = TimeToEnd(*monitor, 10s);
        ASSERT_TRUE(took) << "zelmon did not end with the door stopped";
        std::printf("zelmon ended %lld ms after %s, the door stopped\n",
                    static_cast<long long>(took->count()), c.name);
        EXPECT_EQ(monitor->Wait(), 0);
        if (c.signal == 0) {
            EXPECT_TRUE(Contains(monitor->Received(), "keys not sent: the door took none for a while"))
                << Printable(monitor->Received().substr(monitor->Received().size() - 300));
        }
        door->Signal(SIGCONT);
        door->HangUpCaller();
        EXPECT_EQ(door->ExitStatus(), 0);
    }
}

// More silent connections than the door serves monitors: they are closed after two seconds,
// and a real zelmon that came after them attaches, while they are still held open.
TEST_F(Monitor, SilentConnectionsDoNotLockTheMonitorsOut) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    ASSERT_TRUE(WaitForSockets(Sockets(), 1));
    const std::string socket = (Sockets() / "node1.sock").string();
    std::vector<Fd> silent;
    for (int i = 0; i < 24; ++i) {
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            silent.push_back(std::move(fd));
        }
    }
    ASSERT_GT(silent.size(), monitor::kMostMonitors);

    const auto start = std::chrono::steady_clock::now();
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
    std::printf("zelmon attached %lld ms after %zu silent connections\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()),
                silent.size());
    // The first of them was closed by the door, unanswered.
    pollfd closed{silent.front().get(), POLLIN, 0};
    ASSERT_EQ(poll(&closed, 1, 5000), 1);
    char byte = 0;
    EXPECT_EQ(recv(silent.front().get(), &byte, 1, MSG_DONTWAIT), 0);
    EXPECT_TRUE(Contains(doorDir.Read("ZELGARTH.LOG"),
                         "monitor: a connection that said nothing for 2 seconds closed"))
        << doorDir.Read("ZELGARTH.LOG");
    // And the keys are the monitor's.
    monitor->Type(kAltEquals);
    EXPECT_TRUE(monitor->WaitFor([&](const std::string&) {
        return Contains(monitor->Row(25), " 61 min.");
    })) << monitor->Row(25);
}

// With as many monitors as it serves, all of them speaking, the door tells the next so, and
// zelmon says it in those words.
TEST_F(Monitor, AFullDoorSaysSo) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    ASSERT_TRUE(WaitForSockets(Sockets(), 1));
    std::vector<Fd> speaking;
    for (std::size_t i = 0; i < monitor::kMostMonitors; ++i) {
        std::string why;
        speaking.emplace_back(ConnectToNode((Sockets() / "node1.sock").string(), why));
        ASSERT_GE(speaking.back().get(), 0) << why;
        speaking.back().WriteAll(monitor::EncodeHello(monitor::Mode::List));
        std::string status;
        ASSERT_TRUE(speaking.back().ReadUntil(status, [](const std::string& s) { return !s.empty(); }));
    }
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    EXPECT_EQ(monitor->Wait(), 1);
    EXPECT_TRUE(monitor->WaitFor([&](const std::string&) {
        return Contains(monitor->Received(),
                        "the door already serves as many monitors as it takes (16); try again when "
                        "one has left");
    })) << Printable(monitor->Received());
}

constexpr uid_t kNobody = 65534;

// What a client running as another user gets from the door's socket: the connect's errno when
// it fails, else the bytes the door sent before closing (read with a deadline).
struct ForeignClient {
    int connectError = 0;
    std::string received;
    bool closed = false;
};

ForeignClient ConnectAsNobody(const std::string& path) {
    int report[2];
    if (pipe(report) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        std::string text = "connect 0\n";
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            text = "connect " + std::to_string(errno) + "\n";
        } else {
            const std::string hello = monitor::EncodeHello(monitor::Mode::Attach);
            (void)!write(fd, hello.data(), hello.size());
            timeval patience{10, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            char buffer[8192];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            // Closed unanswered; with the hello unread the close may come as a reset.
            const bool closed = n == 0 || (n < 0 && errno == ECONNRESET);
            text += closed ? "closed\n"
                           : "got " + std::to_string(n) + " errno " + std::to_string(errno) + "\n";
        }
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    Fd from(report[0]);
    ForeignClient result;
    std::string text;
    from.ReadUntil(text, [](const std::string&) { return false; }, kPatience);
    waitpid(child, nullptr, 0);
    std::sscanf(text.c_str(), "connect %d", &result.connectError);
    result.closed = Contains(text, "closed");
    result.received = text;
    return result;
}

TEST_F(Monitor, ConnectionsFromAnotherUserAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    ASSERT_TRUE(WaitForSockets(Sockets(), 1));
    const std::string socket = (Sockets() / SocketsIn(Sockets()).front()).string();

    // The directory keeps everyone else out.
    const ForeignClient kept = ConnectAsNobody(socket);
    EXPECT_EQ(kept.connectError, EACCES) << kept.received;

    // Opened up by hand, the door itself still refuses the stranger: no byte, just the close.
    ASSERT_EQ(chmod(runDir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Sockets().c_str(), 0755), 0);
    ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
    const ForeignClient refused = ConnectAsNobody(socket);
    EXPECT_EQ(refused.connectError, 0) << refused.received;
    EXPECT_TRUE(refused.closed) << refused.received;
    EXPECT_NE(doorDir.Read("ZELGARTH.LOG").find("monitor: a connection from user 65534 refused"),
              std::string::npos)
        << doorDir.Read("ZELGARTH.LOG");

    // zelmon run as that user finds no node it may watch.
    auto stranger = std::make_unique<LocalNode>(
        runDir,
        std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", ZEL_MONITOR_BINARY,
                                 "--dir", Sockets().string()},
        std::vector<std::string>{}, "/usr/bin/setpriv");
    EXPECT_TRUE(stranger->WaitForText("No node is running.")) << stranger->Screen();
    stranger->WaitFor([](const std::string&) { return false; }, 1500ms);
    EXPECT_FALSE(Contains(stranger->Screen(), "Ann Caller")) << stranger->Screen();
    // Attaching, it is told why it was refused.
    auto attach = std::make_unique<LocalNode>(
        runDir,
        std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", ZEL_MONITOR_BINARY,
                                 "--dir", Sockets().string(), "1"},
        std::vector<std::string>{}, "/usr/bin/setpriv");
    EXPECT_EQ(attach->Wait(), 1);
    EXPECT_TRUE(attach->WaitFor([&](const std::string&) {
        return Contains(attach->Received(), "the door runs as root and serves only that user and root");
    })) << Printable(attach->Received());

    // The visit goes on, and the door's own user is still served.
    const std::size_t mark = door->CallerBytes().size();
    door->CallerTypes("y");
    EXPECT_TRUE(door->CallerReceives("Add your own Headline.", mark));
    auto monitor = StartMonitor(runDir, {"--dir", Sockets().string()});
    EXPECT_TRUE(monitor->WaitForText("Ann Caller")) << monitor->Screen();
}

TEST_F(Monitor, AShellThatCannotStartOnTheMonitorEndsTheVisitThroughTheErrorTrap) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    // env sets the variable for zelmon over whatever the test's environment holds.
    auto monitor = std::make_unique<LocalNode>(
        runDir, std::vector<std::string>{"SHELL=/nonexistent/shell", ZEL_MONITOR_BINARY, "1"},
        std::vector<std::string>{RunSetting()}, "/usr/bin/env");
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
    monitor->Type("\x1bj");
    EXPECT_TRUE(door->CallerReceives("The Sysop has shelled to DOS..."));
    EXPECT_EQ(door->ExitStatus(), 0);
    const std::string log = doorDir.Read("ZELGARTH.LOG");
    EXPECT_NE(log.find("/nonexistent/shell"), std::string::npos) << log;
    EXPECT_EQ(monitor->Wait(), 3);  // the visit ended
}

// A whole visit whose intro is a long screen file, the caller reading at the test's pace so
// that the monitors can be put in place, and killed, while the screen is still going out.
class MonitorsCostTheCallerNothing : public Monitor {
protected:
    MonitorsCostTheCallerNothing() {
        std::string intro;
        for (int line = 0; intro.size() < 2'000'000; ++line) {
            intro += "\x1b[1;3" + std::to_string(line % 8) + "mLine " + std::to_string(line) +
                     " of the long intro, the same for every caller.\r\n";
        }
        for (const ScratchDir* dir : {&doorDir, &secondDir}) {
            dir->Write("zel1.ANS", intro);
            dir->Write("DOOR.SYS", DoorSysFile(true, 60, "ANN CALLER"));
        }
    }

    // The caller's every byte, from the first to the door's hang-up; `meanwhile` runs once the
    // caller has read the first 64 kB and holds the rest back. Without `sysopTerminal` nobody
    // watches the door but the monitors.
    std::string Visit(const ScratchDir& dir,
                      const std::function<void(const Fd& caller, std::string& received)>& meanwhile,
                      bool sysopTerminal = true) {
        SocketPair line = OpenSocketPair();
        // The sysop's own terminal too, so that the door waits on everything at once: its
        // keyboard, the caller's line in both directions and the monitors.
        PtyPair sysop = OpenPty();
        std::atomic<bool> stop{false};
        std::thread drain([&] {
            while (!stop) sysop.master.ReadFor(10ms);
        });
        ChildLaunch launch;
        launch.argv = {ZEL_DOOR_BINARY, "door.sys"};
        launch.env = {"TERM=xterm", RunSetting()};
        if (sysopTerminal) launch.env.push_back("ZELGARTH_LOCAL=" + sysop.slaveName);
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = line.door.get();
        Fd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
        launch.stderrFd = null.get();
        Child door(launch);
        line.door.Reset();

        std::string received;
        EXPECT_TRUE(line.test.ReadUntil(received, [](const std::string& r) { return r.size() >= 65536; }));
        meanwhile(line.test, received);
        EXPECT_TRUE(line.test.ReadUntilContains(received, kFirstPrompt, kPatience));
        line.test.WriteAll("n");
        line.test.ReadUntil(received, [](const std::string&) { return false; }, 5s);
        EXPECT_EQ(door.Wait(kPatience), 0);
        stop = true;
        drain.join();
        return received;
    }
};

TEST_F(MonitorsCostTheCallerNothing, KilledAndStalledMonitorsLeaveTheVisitUnchanged) {
    const std::string alone = Visit(doorDir, [](const Fd&, std::string&) {});
    ASSERT_TRUE(Contains(alone, kFirstPrompt));

    const std::string watched = Visit(secondDir, [&](const Fd& caller, std::string& received) {
        ASSERT_TRUE(WaitForSockets(Sockets(), 1));
        // A monitor that asks for the screen and never reads a byte of it.
        std::string why;
        Fd stalled(ConnectToNode((Sockets() / SocketsIn(Sockets()).front()).string(), why));
        ASSERT_GE(stalled.get(), 0) << why;
        stalled.WriteAll(monitor::EncodeHello(monitor::Mode::Attach));

        auto monitor = StartMonitor(runDir, {"--dir", Sockets().string()});
        // The door serves its monitors between pieces of output, so the caller reads on, a
        // little at a time, while the monitor finds the node and shows the intro going out.
        const auto readOnUntil = [&](const std::function<bool(const std::string&)>& shows) {
            for (int step = 0; step < 400; ++step) {
                const std::size_t want = received.size() + 4096;
                caller.ReadUntil(received, [&](const std::string& r) { return r.size() >= want; }, 1s);
                if (monitor->WaitFor(shows, 10ms)) return true;
            }
            return false;
        };
        ASSERT_TRUE(readOnUntil([](const std::string& s) { return Contains(s, "Ann Caller"); }))
            << monitor->Screen();
        monitor->Type("\r");
        ASSERT_TRUE(readOnUntil([](const std::string& s) { return Contains(s, "of the long intro"); }))
            << monitor->Screen();
        ASSERT_FALSE(Contains(received, kFirstPrompt)) << "the screen was over before the monitor died";
        kill(monitor->process().pid(), SIGKILL);
        EXPECT_EQ(monitor->Wait(), -1000 - SIGKILL);
    });
    ASSERT_EQ(alone.size(), watched.size());
    EXPECT_TRUE(alone == watched) << "the caller's bytes differ once monitors watched";
}

// The highest number of a "Line N of the long intro" in the text; -1 for none.
int LastIntroLineIn(const std::string& text) {
    int last = -1;
    for (std::size_t at = text.find("Line "); at != std::string::npos; at = text.find("Line ", at + 1)) {
        const std::size_t end = text.find(" of the long intro", at);
        if (end == std::string::npos) break;
        const std::string number = text.substr(at + 5, end - at - 5);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            last = std::max(last, std::stoi(number));
        }
    }
    return last;
}

// A door that nobody watches holds what it sends undrawn. A monitor that attaches while the
// door waits for the caller in the middle of a screen file gets a first frame with all that
// the caller has had drawn on it, not the screen as it stood before the file.
TEST_F(MonitorsCostTheCallerNothing, AMonitorAttachingMidScreenGetsTheScreenDrawn) {
    std::optional<TextScreen> firstFrame;
    int callerLast = -1;
    const std::string received = Visit(doorDir, [&](const Fd&, std::string& soFar) {
        ASSERT_TRUE(WaitForSockets(Sockets(), 1));
        callerLast = LastIntroLineIn(soFar);
        std::string why;
        Fd monitor(ConnectToNode((Sockets() / SocketsIn(Sockets()).front()).string(), why));
        ASSERT_GE(monitor.get(), 0) << why;
        monitor.WriteAll(monitor::EncodeHello(monitor::Mode::Attach));
        monitor::MessageReader reader{monitor::kMaxFromDoor};
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!firstFrame && std::chrono::steady_clock::now() < end) {
            reader.Feed(monitor.ReadFor(10ms));
            while (auto message = reader.Next()) {
                if (message->type != monitor::MessageType::Frame || firstFrame) continue;
                TextScreen frame;
                ASSERT_TRUE(monitor::DecodeFrame(message->payload, frame));
                firstFrame = frame;
            }
        }
    }, false);
    ASSERT_TRUE(Contains(received, kFirstPrompt));
    ASSERT_TRUE(firstFrame) << "no frame reached the monitor";
    ASSERT_GE(callerLast, 0);
    std::string shown;
    for (int row = 0; row < TextScreen::kRows; ++row) {
        for (int col = 0; col < TextScreen::kCols; ++col) {
            shown += static_cast<char>(firstFrame->At(row, col).ch);
        }
        shown += '\n';
    }
    EXPECT_GE(LastIntroLineIn(shown), callerLast) << shown;
}

TEST_F(Monitor, AttachedByNumberDetachEndsZelmon) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto monitor = StartMonitor(runDir, {"--dir", Sockets().string(), "1"});
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
    monitor->Type(kDetach);
    EXPECT_EQ(monitor->Wait(), 0);
    EXPECT_TRUE(door->Running());
    // Said last, on the terminal given back, from the first column and with the line ended.
    EXPECT_TRUE(monitor->WaitFor([&](const std::string& screen) {
        return Contains("\n" + screen, "\n[detached from node 1]");
    })) << monitor->Screen();
    EXPECT_TRUE(monitor->Received().ends_with("[detached from node 1]\r\n"))
        << Printable(monitor->Received().substr(monitor->Received().size() - 60));

    // Attached when the door ends: zelmon says so and ends too, with its own status.
    auto again = StartMonitor(runDir, {"1"}, {RunSetting()});
    ASSERT_TRUE(again->WaitForText(std::string(kFirstPrompt))) << again->Screen();
    door->CallerTypes("n");
    EXPECT_EQ(door->ExitStatus(), 0);
    EXPECT_EQ(again->Wait(), 3);
    EXPECT_TRUE(again->WaitFor([&](const std::string&) {
        return Contains(again->Received(), "zelmon: the door on node 1 has ended");
    })) << Printable(again->Received());
}

TEST_F(Monitor, SysopTerminalAndMonitorSeeTheSameScreen) {
    DoorRunOptions options;
    options.sysopTerminal = true;
    options.env = {RunSetting()};
    options.dropFile = DoorSysFile(true, 60, "ANN CALLER");
    options.arguments = {"--node", "1"};
    DoorRun door(doorDir, options);
    ASSERT_TRUE(door.HasSysop());
    ASSERT_TRUE(door.CallerReceives(kFirstPrompt));
    auto monitor = StartMonitor(runDir, {"1"}, {RunSetting()});
    ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();

    std::string difference;
    EXPECT_TRUE(door.SysopWaitFor([&](const VtScreen& sysop) {
        difference = ScreenDifference(sysop, monitor->View());
        // The same status row, with the monitor's tag for who holds the keys in its blanks.
        std::string status = sysop.RowText(25);
        status.replace(59, 12, "[keys: here]");
        if (difference.empty() && status != monitor->View().RowText(25)) {
            difference = "status rows\n sysop: " + sysop.RowText(25) + "\n monitor: " +
                         monitor->View().RowText(25);
        }
        return difference.empty();
    })) << difference;

    // Keys from either side act; the sysop's own terminal comes first.
    door.SysopTypes(kAltEquals);
    EXPECT_TRUE(monitor->WaitFor([&](const std::string&) {
        return Contains(monitor->Row(25), " 61 min.");
    })) << monitor->Row(25);
    monitor->Type(kAltEquals);
    EXPECT_TRUE(door.SysopWaitFor([](const VtScreen& sysop) {
        return Contains(sysop.RowText(25), " 62 min.");
    })) << door.SysopRow(25);
}

TEST_F(Monitor, SocketOfADoorThatDiedIsNotListedAndIsReplaced) {
    auto dead = StartDoor(doorDir, "ANN CALLER", 1);
    ASSERT_TRUE(WaitForSockets(Sockets(), 1));
    dead->Signal(SIGKILL);
    dead->ExitStatus();
    ASSERT_EQ(SocketsIn(Sockets()), std::vector<std::string>{"node1.sock"});  // left behind

    auto monitor = StartMonitor(runDir, {}, {RunSetting()});
    ASSERT_TRUE(monitor->WaitForText("No node is running.")) << monitor->Screen();
    auto next = StartDoor(secondDir, "BOB CALLER", 1);
    EXPECT_TRUE(monitor->WaitForText("Bob Caller")) << monitor->Screen();
    EXPECT_EQ(ListRowOf(*monitor, "Bob Caller"), 4);
    EXPECT_EQ(SocketsIn(Sockets()), std::vector<std::string>{"node1.sock"});
}

const std::string kTakeKeys = "\x0b";  // Ctrl-K

// The status row's tag for who holds the keys, as this monitor shows it now.
bool ShowsTag(LocalNode& monitor, const std::string& tag) {
    return monitor.WaitFor([&](const std::string&) {
        return monitor.Row(25).substr(71 - tag.size(), tag.size()) == tag;
    });
}

// The list fits the terminal down to 40x10: the columns that fit, the chosen row highlighted
// and the keys working; the attached view asks for the door's 80x25; smaller than 40x10 gets
// one line asking for that.
TEST_F(Monitor, TheListFitsSmallTerminalsAndTheAttachedViewAsksForTheDoorsSize) {
    auto ann = StartDoor(doorDir, "ANN CALLER", 1);
    auto bob = StartDoor(secondDir, "BOB CALLER", 2);
    ASSERT_TRUE(WaitForSockets(Sockets(), 2));
    struct Case {
        int rows, cols;
        const char* header;  // row 3
    };
    for (const Case& c : {Case{10, 40, " Node  Caller          Left  Doing"},
                          Case{20, 60, " Node  Caller               Left  Doing                 Idle"}}) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        auto monitor = std::make_unique<LocalNode>(runDir, std::vector<std::string>{},
                                                   std::vector<std::string>{RunSetting()},
                                                   ZEL_MONITOR_BINARY, c.rows, c.cols);
        ASSERT_TRUE(monitor->WaitForText("Bob Caller")) << monitor->Screen();
        EXPECT_EQ(monitor->Row(3).substr(0, std::string(c.header).size()), c.header);
        const std::string row = monitor->Row(ListRowOf(*monitor, "Ann Caller"));
        EXPECT_EQ(row.substr(0, 17), "    1  Ann Caller") << row;
        EXPECT_TRUE(Contains(row, "   60  intro")) << row;
        EXPECT_FALSE(Contains(row, "38400 Baud")) << row;
        EXPECT_TRUE(Contains(monitor->Row(c.rows), "Enter attach")) << monitor->Screen();

        // The keys choose as on any terminal.
        const int bobRow = ListRowOf(*monitor, "Bob Caller");
        monitor->Type(kDown);
        ASSERT_TRUE(monitor->WaitFor([&](const std::string&) {
            return monitor->AttributeAt(bobRow, 8) == 0x70;
        })) << monitor->Screen();
        monitor->Type("\r");
        ASSERT_TRUE(monitor->WaitForText("Please resize to 80x25 (now " + std::to_string(c.cols) + "x" +
                                         std::to_string(c.rows) + ")"))
            << monitor->Screen();
        // Given the door's size, the view is the chosen node's.
        monitor->Resize(25, 80);
        ASSERT_TRUE(monitor->WaitForText(std::string(kFirstPrompt))) << monitor->Screen();
        EXPECT_EQ(monitor->Row(25).find("Bob Caller"), 1u) << monitor->Row(25);
        monitor->Type(kDetach);
        ASSERT_TRUE(monitor->WaitForText("Zelgarth nodes in")) << monitor->Screen();
        EXPECT_TRUE(Contains(monitor->Row(4 + 1), "38400 Baud")) << monitor->Screen();
        monitor->Type("q");
        EXPECT_EQ(monitor->Wait(), 0);
    }

    auto tiny = std::make_unique<LocalNode>(runDir, std::vector<std::string>{},
                                            std::vector<std::string>{RunSetting()}, ZEL_MONITOR_BINARY,
                                            8, 30);
    EXPECT_TRUE(tiny->WaitForText("Resize to 40x10 (now 30x8)")) << tiny->Screen();
    // Grown, it shows the list.
    tiny->Resize(10, 40);
    EXPECT_TRUE(tiny->WaitForText("Ann Caller")) << tiny->Screen();
    tiny->Type("q");
    EXPECT_EQ(tiny->Wait(), 0);
}

// zelmon --watch shows the node and never sends a key, Ctrl-K included; the status row says
// who holds the keys: nobody on a headless door with only watchers, the door's own terminal
// where it has one, another monitor once one attaches to type.
TEST_F(Monitor, AWatchingMonitorNeverSendsAKey) {
    for (const bool sysopTerminal : {false, true}) {
        SCOPED_TRACE(sysopTerminal ? "the door has its own terminal" : "headless");
        DoorRunOptions options;
        options.sysopTerminal = sysopTerminal;
        options.env = {RunSetting()};
        options.dropFile = DoorSysFile(true, 60, "ANN CALLER");
        options.arguments = {"--node", "1"};
        DoorRun door(doorDir, options);
        ASSERT_TRUE(door.CallerReceives(kFirstPrompt));

        // By number, or from the list, whose every attach then watches.
        auto watcher = StartMonitor(runDir, sysopTerminal ? std::vector<std::string>{"--watch", "1"}
                                                          : std::vector<std::string>{"--wa"},
                                    {RunSetting()});
        if (!sysopTerminal) AttachFromList(*watcher, "Ann Caller");
        ASSERT_TRUE(watcher->WaitForText(std::string(kFirstPrompt))) << watcher->Screen();
        EXPECT_TRUE(ShowsTag(*watcher, sysopTerminal ? "[keys: door]" : "[keys: nobody]"))
            << watcher->Row(25);
        // The keys that would move the visit on, and the key that would take them first.
        watcher->Type(kTakeKeys);
        watcher->Type(kAltEquals);
        watcher->Type("y");

        // A monitor that types: the watcher learns it holds the keys, and only its key counts.
        auto typist = StartMonitor(runDir, {"1"}, {RunSetting()});
        ASSERT_TRUE(typist->WaitForText(std::string(kFirstPrompt))) << typist->Screen();
        EXPECT_TRUE(ShowsTag(*typist, "[keys: here]")) << typist->Row(25);
        EXPECT_TRUE(ShowsTag(*watcher, "[keys: another]")) << watcher->Row(25);
        watcher->Type(kTakeKeys);
        watcher->Type(kAltEquals);
        typist->Type(kAltEquals);
        EXPECT_TRUE(watcher->WaitFor([&](const std::string&) {
            return Contains(watcher->Row(25), " 61 min.");
        })) << watcher->Row(25);
        EXPECT_TRUE(ShowsTag(*typist, "[keys: here]")) << typist->Row(25);
        typist->Type(kAltEquals);
        EXPECT_TRUE(watcher->WaitFor([&](const std::string&) {
            return Contains(watcher->Row(25), " 62 min.");
        })) << watcher->Row(25);
        EXPECT_FALSE(Contains(door.CallerBytes(), "Add your own Headline."));
        EXPECT_TRUE(Contains(doorDir.Read("ZELGARTH.LOG"), "monitor: attached, watching only"))
            << doorDir.Read("ZELGARTH.LOG");
        EXPECT_FALSE(Contains(doorDir.Read("ZELGARTH.LOG"), "took the sysop's keys"))
            << doorDir.Read("ZELGARTH.LOG");

        watcher->Type(kDetach);
        if (!sysopTerminal) watcher->Type("q");
        EXPECT_EQ(watcher->Wait(), 0);
        door.HangUpCaller();
        EXPECT_EQ(door.ExitStatus(), 0);
        std::filesystem::remove(doorDir.path() / "ZELGARTH.LOG");
    }
}

// Ctrl-K on a watching monitor takes the keys: the door gives them to it and logs it, the one
// that had them is told and watches, and only the new holder's keys count.
TEST_F(Monitor, CtrlKTakesTheKeysFromAnotherMonitor) {
    auto door = StartDoor(doorDir, "ANN CALLER", 1);
    auto first = StartMonitor(runDir, {"1"}, {RunSetting()});
    ASSERT_TRUE(ShowsTag(*first, "[keys: here]")) << first->Row(25);
    auto second = StartMonitor(runDir, {"1"}, {RunSetting()});
    ASSERT_TRUE(ShowsTag(*second, "[keys: another]")) << second->Row(25);

    second->Type(kTakeKeys);
    EXPECT_TRUE(ShowsTag(*second, "[keys: here]")) << second->Row(25);
    EXPECT_TRUE(first->WaitFor([&](const std::string&) {
        return Contains(first->Row(25), "Another monitor took the sysop's keys; Ctrl-K takes them back");
    })) << first->Row(25);
    EXPECT_TRUE(Contains(doorDir.Read("ZELGARTH.LOG"),
                         "monitor: took the sysop's keys from another monitor"))
        << doorDir.Read("ZELGARTH.LOG");

    // The first one's keys go nowhere now (the first of them ends the notice); the second's count.
    first->Type("y");
    EXPECT_TRUE(ShowsTag(*first, "[keys: another]")) << first->Row(25);
    first->Type(kAltEquals);
    second->Type(kAltEquals);
    EXPECT_TRUE(first->WaitFor([&](const std::string&) { return Contains(first->Row(25), " 61 min."); }))
        << first->Row(25);
    second->Type(kAltEquals);
    EXPECT_TRUE(first->WaitFor([&](const std::string&) { return Contains(first->Row(25), " 62 min."); }))
        << first->Row(25);
    EXPECT_FALSE(Contains(door->CallerBytes(), "Add your own Headline."));

    // And back again.
    first->Type(kTakeKeys);
    EXPECT_TRUE(ShowsTag(*first, "[keys: here]")) << first->Row(25);
    EXPECT_TRUE(second->WaitFor([&](const std::string&) {
        return Contains(second->Row(25), "Another monitor took the sysop's keys");
    })) << second->Row(25);
    first->Type(kAltEquals);
    EXPECT_TRUE(first->WaitFor([&](const std::string&) { return Contains(first->Row(25), " 63 min."); }))
        << first->Row(25);
}

// zelmon --list without a terminal, as a script or watch(1) runs it.
struct Printed {
    int status = -1;
    std::string out;
};

Printed PrintList(const ScratchDir& cwd, const std::vector<std::string>& arguments) {
    SocketPair out = OpenSocketPair();
    ChildLaunch launch;
    launch.argv = {ZEL_MONITOR_BINARY};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.cwd = cwd.path().string();
    launch.env = {"ZELGARTH_RUN=", "LANG=C.UTF-8"};
    launch.stdoutFd = out.door.get();
    Child monitor(launch);
    out.door.Reset();
    Printed printed;
    out.test.ReadUntil(printed.out, [](const std::string&) { return false; }, 10s);
    printed.status = monitor.Wait();
    return printed;
}

// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST_F(Monitor, ListPrintsThePlainTableOnce) {
    const std::string header = "Node  Caller      Speed       Left  Doing  Idle";
    // No node yet: the header alone.
    const Printed empty = PrintList(runDir, {"--list", "--dir", Sockets().string()});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "Node  Caller  Speed  Left  Doing  Idle\n");

    auto ann = StartDoor(doorDir, "ANN CALLER", 1);
    auto bob = StartDoor(secondDir, "BOB CALLER", 2);
    ASSERT_TRUE(WaitForSockets(Sockets(), 2));
    const Printed both = PrintList(runDir, {"-l", "-d", Sockets().string()});
    EXPECT_EQ(both.status, 0);
    EXPECT_FALSE(Contains(both.out, "\x1b")) << Printable(both.out);
    const std::vector<std::string> lines = LinesOf(both.out);
    ASSERT_EQ(lines.size(), 3u) << both.out;
    EXPECT_EQ(lines[0], header);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string expected = "   " + std::to_string(i) + (i == 1 ? "  Ann Caller" : "  Bob Caller") +
                                     "  38400 Baud    60  intro  ";
        EXPECT_EQ(line.substr(0, expected.size()), expected) << line;
        // The idle time, right-aligned under its header.
        EXPECT_EQ(line.size(), header.size()) << line;
        EXPECT_EQ(line.substr(line.size() - 3, 1), ":") << line;
    }

    // A stopped door cannot answer: after a while the list is printed without it.
    bob->Signal(SIGSTOP);
    const Printed one = PrintList(runDir, {"--li", "--dir=" + Sockets().string()});
    bob->Signal(SIGCONT);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(LinesOf(one.out).size(), 2u) << one.out;
    EXPECT_TRUE(Contains(one.out, "Ann Caller")) << one.out;
}

// zelmon's command line, run without a terminal where it needs none.
struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* says;  // on standard output, or standard error with a failure
};

class MonitorCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MonitorCommandLine, AnswersWithStatusAndOneLine) {
    const CommandCase& c = GetParam();
    ScratchDir dir;
    SocketPair out = OpenSocketPair();
    ChildLaunch launch;
    launch.argv = {ZEL_MONITOR_BINARY};
    launch.argv.insert(launch.argv.end(), c.arguments.begin(), c.arguments.end());
    launch.cwd = dir.path().string();
    launch.env = {"ZELGARTH_RUN="};
    launch.stdoutFd = out.door.get();
    Child monitor(launch);
    out.door.Reset();
    std::string said;
    out.test.ReadUntil(said, [](const std::string&) { return false; }, 10s);
    EXPECT_EQ(monitor.Wait(), c.status);
    EXPECT_TRUE(Contains(said, c.says)) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorCommandLine,
    ::testing::Values(
        CommandCase{"Help", {"--help"}, 0, "Usage: zelmon [--dir DIR] [--watch] [NODE]\n"},
        CommandCase{"ShortHelp", {"-h"}, 0, "Usage: zelmon [--dir DIR] [--watch] [NODE]\n"},
        CommandCase{"HelpShortened", {"--he"}, 0, "Usage: zelmon [--dir DIR] [--watch] [NODE]\n"},
        CommandCase{"Version", {"--version"}, 0, "zelmon " ZEL_VERSION "\n"},
        CommandCase{"ShortVersion", {"-V"}, 0, "zelmon " ZEL_VERSION "\n"},
        CommandCase{"NoSuchNode", {"7"}, 1, "zelmon: node 7 is not running"},
        CommandCase{"NoSuchNodeToWatch", {"--wat", "7"}, 1, "zelmon: node 7 is not running"},
        CommandCase{"NoTerminal", {}, 1, "zelmon: standard input and output must be a terminal"},
        CommandCase{"UnknownOption", {"--frobnicate"}, 2,
                    "zelmon: unknown option --frobnicate (see zelmon --help)\n"},
        CommandCase{"UnknownLetter", {"-x"}, 2, "zelmon: unknown option -x (see zelmon --help)\n"},
        CommandCase{"NotANumber", {"one"}, 2, "zelmon: 'one' is no node number"},
        CommandCase{"TwoNodes", {"1", "2"}, 2, "zelmon: only one node may be given"},
        CommandCase{"DirWithoutValue", {"--dir"}, 2, "zelmon: --dir needs DIR (see zelmon --help)\n"},
        CommandCase{"ShortDirWithoutValue", {"-d"}, 2, "zelmon: -d needs DIR (see zelmon --help)\n"},
        CommandCase{"ValueForAFlag", {"--list=yes"}, 2, "zelmon: --list takes no value"},
        CommandCase{"ListWithANode", {"--list", "1"}, 2, "zelmon: --list prints every node; it takes no NODE"},
        CommandCase{"ListAndWatch", {"-l", "-w"}, 2, "zelmon: --list attaches to no node"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zel::test
