// The door's side of the monitors, in-process over real Unix sockets: where the node's socket
// lives and who may have it, what a monitor receives, whose keys count, how a monitor that
// falls behind is caught up, what a monitor that breaks the rules costs (itself only), and the
// shell run on the key holder's terminal.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "monitoring/server.h"
#include "monitoring/nodesocket.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel {
namespace {

using monitor::Message;
using monitor::MessageType;
using monitor::Mode;
using test::Fd;
using test::ScratchDir;

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat found {};
    lstat(path.c_str(), &found);
    return found.st_mode & 0777;
}

// A socket file that nobody listens on: what a door killed outright leaves behind.
void LeaveDeadSocket(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

TEST(NodeListener, TakesTheNodesNameInADirectoryOfItsOwn) {
    ScratchDir scratch;
    const auto nodes = scratch.path() / "nodes";
    std::string why;
    auto listener = NodeListener::Open(nodes.string(), 3, why);
    ASSERT_TRUE(listener) << why;
    EXPECT_EQ(listener->Path(), (nodes / "node3.sock").string());
    EXPECT_EQ(ModeOf(nodes), 0700u);
    EXPECT_EQ(ModeOf(nodes / "node3.sock"), 0600u);

    // A second door claiming node 3 while the first lives gets a name of its own.
    auto second = NodeListener::Open(nodes.string(), 3, why);
    ASSERT_TRUE(second) << why;
    EXPECT_EQ(second->Path(), (nodes / FallbackSocketName(getpid())).string());

    listener.reset();
    second.reset();
    // The sockets go with their doors; the pid's lock file too, the node's lock stays.
    EXPECT_EQ(NodeSocketsIn(nodes.string()), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(nodes / "node3.lock"));
    EXPECT_FALSE(std::filesystem::exists(nodes / ("pid" + std::to_string(getpid()) + ".lock")));
}

TEST(NodeListener, ReplacesTheSocketOfADoorThatDied) {
    ScratchDir scratch;
    const auto nodes = scratch.path() / "nodes";
    std::filesystem::create_directory(nodes);
    LeaveDeadSocket(nodes / "node1.sock");
    std::string why;
    bool stale = false;
    EXPECT_LT(ConnectToNode((nodes / "node1.sock").string(), why, &stale), 0);
    EXPECT_TRUE(stale) << why;

    auto listener = NodeListener::Open(nodes.string(), 1, why);
    ASSERT_TRUE(listener) << why;
    EXPECT_EQ(listener->Path(), (nodes / "node1.sock").string());
    Fd connected(ConnectToNode(listener->Path(), why));
    EXPECT_GE(connected.get(), 0) << why;
    const auto accepted = listener->Accept();
    ASSERT_TRUE(accepted.has_value());
    EXPECT_GE(accepted->fd, 0) << "the door's own user is trusted";
    if (accepted->fd >= 0) close(accepted->fd);
}

// Whatever else holds a node's names, the door removes and follows nothing of it: it takes the
// process id's names and says why.
TEST(NodeListener, NodeNamesTakenOtherwiseSendTheDoorToItsProcessNames) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& nodes, const std::filesystem::path& elsewhere)> plant;
        const char* refusal;
        bool liveDoorFirst = false;  // a live door's socket, its lock file then removed
    };
    const Case cases[] = {
        {"a file named as the socket",
         [](const auto& nodes, const auto&) { std::ofstream(nodes / "node1.sock") << "kept"; },
         "node1.sock is there and is no socket"},
        {"a link named as the socket",
         [](const auto& nodes, const auto& elsewhere) {
             std::filesystem::create_symlink(elsewhere / "kept", nodes / "node1.sock");
         },
         "node1.sock is there and is no socket"},
        {"a directory named as the socket",
         [](const auto& nodes, const auto&) { std::filesystem::create_directory(nodes / "node1.sock"); },
         "node1.sock is there and is no socket"},
        {"a link named as the lock",
         [](const auto& nodes, const auto& elsewhere) {
             std::filesystem::create_symlink(elsewhere / "kept", nodes / "node1.lock");
         },
         "node1.lock is a symbolic link"},
        {"a live socket whose lock is gone",
         [](const auto& nodes, const auto&) { std::filesystem::remove(nodes / "node1.lock"); },
         "a program listens on node1.sock", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const auto nodes = scratch.path() / "nodes";
        const auto elsewhere = scratch.path() / "elsewhere";
        std::filesystem::create_directory(nodes);
        std::filesystem::create_directory(elsewhere);
        std::ofstream(elsewhere / "kept") << "the sysop's own";
        std::string why;
        std::unique_ptr<NodeListener> live;
        if (c.liveDoorFirst) {
            live = NodeListener::Open(nodes.string(), 1, why);
            ASSERT_TRUE(live) << why;
        }
        c.plant(nodes, elsewhere);
        const auto before = std::filesystem::symlink_status(nodes / "node1.sock").type();

        auto listener = NodeListener::Open(nodes.string(), 1, why);
        ASSERT_TRUE(listener) << why;
        EXPECT_EQ(listener->Path(), (nodes / FallbackSocketName(getpid())).string());
        EXPECT_NE(listener->NodeNamesRefused().find(c.refusal), std::string::npos)
            << listener->NodeNamesRefused();
        listener.reset();
        EXPECT_EQ(std::filesystem::symlink_status(nodes / "node1.sock").type(), before);
        EXPECT_EQ(scratch.Read("elsewhere/kept"), "the sysop's own");
        EXPECT_EQ(std::filesystem::directory_iterator(elsewhere)->path().filename(), "kept");
    }
}

TEST(NodeListener, RefusesARunDirectoryThatIsALink) {
    ScratchDir scratch;
    const auto real = scratch.path() / "real";
    std::filesystem::create_directory(real);
    scratch.Write("real/node1.sock", "the sysop's own");
    std::filesystem::create_directory_symlink(real, scratch.path() / "link");
    for (const std::string given : {"link", "link/"}) {
        SCOPED_TRACE(given);
        std::string why;
        setenv("ZELGARTH_RUN", (scratch.path() / given).c_str(), 1);
        const std::string directory = NodeSocketDirectory(".");
        unsetenv("ZELGARTH_RUN");
        EXPECT_FALSE(NodeListener::Open(directory, 1, why));
        EXPECT_NE(why.find("is a symbolic link"), std::string::npos) << why;
    }
    EXPECT_EQ(scratch.Read("real/node1.sock"), "the sysop's own");
    EXPECT_FALSE(std::filesystem::exists(real / "node1.lock"));
}

TEST(NodeListener, UnknownNodeTakesTheProcessName) {
    ScratchDir scratch;
    std::string why;
    auto listener = NodeListener::Open((scratch.path() / "nodes").string(), 0, why);
    ASSERT_TRUE(listener) << why;
    EXPECT_EQ(std::filesystem::path(listener->Path()).filename(), FallbackSocketName(getpid()));
}

TEST(NodeListener, RefusesADirectoryThatIsNotItsUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
    ScratchDir scratch;
    const auto nodes = scratch.path() / "nodes";
    std::filesystem::create_directory(nodes);
    ASSERT_EQ(chown(nodes.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_FALSE(NodeListener::Open(nodes.string(), 1, why));
    EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
    EXPECT_EQ(NodeSocketsIn(nodes.string()), std::vector<std::string>{});
}

TEST(NodeListener, LongDirectoryNamesStillWork) {
    ScratchDir scratch;
    auto nodes = scratch.path();
    while (nodes.string().size() < 150) nodes /= "a-rather-long-directory-name";
    std::filesystem::create_directories(nodes);
    std::string why;
    auto listener = NodeListener::Open(nodes.string(), 2, why);
    ASSERT_TRUE(listener) << why;
    Fd connected(ConnectToNode(listener->Path(), why));
    EXPECT_GE(connected.get(), 0) << why;
}

TEST(NodeListener, SocketsAreListedByNodeNumber) {
    ScratchDir scratch;
    const auto nodes = scratch.path() / "nodes";
    std::filesystem::create_directory(nodes);
    for (const char* name : {"node10.sock", "pid77.sock", "node2.sock", "node1.lock", "other"}) {
        scratch.Write(std::string("nodes/") + name, "");
    }
    EXPECT_EQ(NodeSocketsIn(nodes.string()),
              (std::vector<std::string>{"node2.sock", "node10.sock", "pid77.sock"}));
}

// A server prepared without its socket is one nobody watches until Listen makes the socket;
// then monitors attach as to one opened at once. A socket that cannot be made leaves it so.
TEST(MonitorServerPrepared, NoSocketUntilListenThenMonitorsAttach) {
    ScratchDir scratch;
    TextScreen screen;
    test::RecordingLog log;
    const auto nodes = scratch.path() / "nodes";
    std::string why;
    auto server = MonitorServer::Prepare(screen, nodes.string(), 3, log, why);
    ASSERT_TRUE(server) << why;
    EXPECT_EQ(server->SocketPath(), "");
    EXPECT_FALSE(std::filesystem::exists(nodes));
    server->Publish(true);
    server->Service(true);
    EXPECT_FALSE(server->PeekKey());
    EXPECT_FALSE(server->Watched());

    ASSERT_TRUE(server->Listen(why)) << why;
    EXPECT_EQ(server->SocketPath(), (nodes / "node3.sock").string());
    EXPECT_TRUE(server->Listen(why));  // once only: the same socket
    Fd monitor(ConnectToNode(server->SocketPath(), why));
    EXPECT_GE(monitor.get(), 0) << why;
    server->Service(true);
    EXPECT_EQ(server->MonitorCount(), 1u);

    scratch.Write("not-a-directory", "");
    auto unserved = MonitorServer::Prepare(screen, (scratch.path() / "not-a-directory").string(), 3,
                                           log, why);
    ASSERT_TRUE(unserved);
    EXPECT_FALSE(unserved->Listen(why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(unserved->SocketPath(), "");
    unserved->Publish(true);
    EXPECT_EQ(unserved->MonitorCount(), 0u);
}

// One monitor as the tests drive it: it connects, says hello, sends and takes what the server
// sends whenever the server has been served.
class TestMonitor {
public:
    TestMonitor(MonitorServer& server, std::optional<Mode> mode) : server(server) {
        std::string why;
        fd.Reset(ConnectToNode(server.SocketPath(), why));
        EXPECT_GE(fd.get(), 0) << why;
        if (mode) Send(monitor::EncodeHello(*mode));
    }

    void Send(std::string_view bytes) const { fd.WriteAll(bytes); }

    // Serves the server, then takes whatever arrived, until nothing more comes.
    std::vector<Message> Receive() {
        std::vector<Message> messages;
        for (int quiet = 0; quiet < 3;) {
            server.Service(true);
            const std::string got = fd.ReadFor(std::chrono::milliseconds(5));
            if (got.empty()) {
                ++quiet;
                continue;
            }
            quiet = 0;
            reader.Feed(got);
            while (auto message = reader.Next()) messages.push_back(*message);
        }
        return messages;
    }

    // True once the server has closed the connection.
    bool Closed() {
        server.Service(true);
        char byte;
        const ssize_t n = recv(fd.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        if (n == 0) return true;
        // Data still waiting first: drain and look again.
        if (n > 0) {
            Receive();
            return recv(fd.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
        }
        return errno == ECONNRESET;
    }

    const Fd& socket() const { return fd; }

private:
    MonitorServer& server;
    Fd fd;
    monitor::MessageReader reader{monitor::kMaxFromDoor};
};

std::vector<monitor::NodeStatus> StatusesIn(const std::vector<Message>& messages) {
    std::vector<monitor::NodeStatus> statuses;
    for (const Message& m : messages) {
        if (m.type == MessageType::Status) statuses.push_back(*monitor::DecodeStatus(m.payload));
    }
    return statuses;
}

std::size_t CountOf(const std::vector<Message>& messages, MessageType type) {
    std::size_t count = 0;
    for (const Message& m : messages) count += m.type == type ? 1 : 0;
    return count;
}

class MonitorServerTest : public ::testing::Test {
protected:
    MonitorServerTest() {
        std::string why;
        server = MonitorServer::Open(screen, (scratch.path() / "nodes").string(), 4, log, why);
        EXPECT_TRUE(server) << why;
        server->NoteCaller("Ann Caller", "38400 Baud");
        server->NoteMinutesLeft(59);
        server->NoteActivity(CallerActivity::Headlines);
    }

    void Draw(const std::string& text, int row = 0) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            screen.Put(row, static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 0x1E});
        }
    }

    ScratchDir scratch;
    TextScreen screen;
    test::RecordingLog log;
    std::unique_ptr<MonitorServer> server;
};

TEST_F(MonitorServerTest, ListMonitorsGetTheStatusAndAttachedOnesTheScreenToo) {
    Draw("The caller's screen");
    screen.SetCursor(7, 9);
    TestMonitor list(*server, Mode::List);
    TestMonitor attached(*server, Mode::Attach);

    const auto listed = list.Receive();
    ASSERT_EQ(StatusesIn(listed).size(), 1u);
    EXPECT_EQ(CountOf(listed, MessageType::Frame), 0u);
    const monitor::NodeStatus status = StatusesIn(listed).front();
    EXPECT_EQ(status.node, 4);
    EXPECT_EQ(status.pid, getpid());
    EXPECT_EQ(status.caller, "Ann Caller");
    EXPECT_EQ(status.connection, "38400 Baud");
    EXPECT_EQ(status.minutesLeft, 59);
    EXPECT_EQ(status.activity, CallerActivity::Headlines);
    EXPECT_EQ(status.idleSeconds, -1);
    EXPECT_FALSE(status.hasKeys);

    server->Publish(true);  // the door's paint, which brings an attached monitor's first frame
    const auto seen = attached.Receive();
    ASSERT_EQ(CountOf(seen, MessageType::Frame), 1u);
    EXPECT_TRUE(StatusesIn(seen).front().hasKeys);
    TextScreen copy;
    for (const Message& m : seen) {
        if (m.type == MessageType::Frame) {
            ASSERT_TRUE(monitor::DecodeFrame(m.payload, copy));
        }
    }
    EXPECT_TRUE(copy.Cells() == screen.Cells());
    EXPECT_EQ(copy.CursorRow(), 7);
    EXPECT_EQ(copy.CursorCol(), 9);

    // A change reaches both at the next paint moment; an unchanged screen sends nothing.
    server->NoteActivity(CallerActivity::Chat);
    Draw("Sysop Chat Mode Entered...", 1);
    server->Publish(true);
    EXPECT_EQ(StatusesIn(list.Receive()).at(0).activity, CallerActivity::Chat);
    const auto next = attached.Receive();
    EXPECT_EQ(CountOf(next, MessageType::Frame), 1u);
    server->Publish(true);
    EXPECT_TRUE(attached.Receive().empty());
}

TEST_F(MonitorServerTest, IdleTimeCountsFromTheStartOfTheKeyWait) {
    server->NoteKeyWait(true);
    TestMonitor list(*server, Mode::List);
    EXPECT_GE(StatusesIn(list.Receive()).at(0).idleSeconds, 0);
    server->NoteKeyWait(false);
    server->Publish(true);
    EXPECT_EQ(StatusesIn(list.Receive()).at(0).idleSeconds, -1);
}

TEST_F(MonitorServerTest, OnlyTheFirstAttachedMonitorTypesUntilItLeaves) {
    auto first = std::make_unique<TestMonitor>(*server, Mode::Attach);
    TestMonitor second(*server, Mode::Attach);
    TestMonitor list(*server, Mode::List);
    first->Receive();
    EXPECT_FALSE(StatusesIn(second.Receive()).at(0).hasKeys);

    second.Send(monitor::EncodeKey(BiosKey{'s', 0, false}));
    list.Send(monitor::EncodeKey(BiosKey{'l', 0, false}));
    first->Send(monitor::EncodeKey(BiosKey{0, 46, true}));
    first->Receive();
    second.Receive();
    list.Receive();
    EXPECT_EQ(server->TakeKey(), (BiosKey{0, 46, true}));
    EXPECT_FALSE(server->TakeKey());

    // The first leaves: the keys pass to the second, which is told.
    first.reset();
    const auto told = second.Receive();
    ASSERT_FALSE(StatusesIn(told).empty());
    EXPECT_TRUE(StatusesIn(told).back().hasKeys);
    second.Send(monitor::EncodeKey(BiosKey{'s', 0, false}));
    second.Receive();
    EXPECT_EQ(server->PeekKey(), (BiosKey{'s', 0, false}));
    EXPECT_EQ(server->TakeKey(), (BiosKey{'s', 0, false}));
    // The sysop's log tells who watched and who typed.
    EXPECT_EQ(log.With("monitor: attached, with the sysop's keys").size(), 1u);
    EXPECT_EQ(log.With("monitor: attached, watching").size(), 1u);
    EXPECT_EQ(log.With("monitor: detached").size(), 1u);
}

// Who holds the keys as the last status a monitor received says.
std::string HolderSeen(const std::vector<Message>& messages) {
    const auto statuses = StatusesIn(messages);
    if (statuses.empty()) return "no status";
    const monitor::NodeStatus& last = statuses.back();
    return last.hasKeys ? "this" : last.keysWithNoMonitor ? "none" : "another";
}

TEST_F(MonitorServerTest, AWatcherNeverHoldsTheKeysAndATakerHoldsThemUntilItLeaves) {
    auto watcher = std::make_unique<TestMonitor>(*server, Mode::Watch);
    std::vector<Message> watched = watcher->Receive();  // its hello served
    server->Publish(true);  // the door's paint, which brings an attached monitor's first frame
    for (const Message& message : watcher->Receive()) watched.push_back(message);
    EXPECT_EQ(CountOf(watched, MessageType::Frame), 1u);
    EXPECT_EQ(HolderSeen(watched), "none");
    watcher->Send(monitor::EncodeKey(BiosKey{'w', 0, false}));
    watcher->Receive();
    EXPECT_FALSE(server->TakeKey());

    auto first = std::make_unique<TestMonitor>(*server, Mode::Attach);
    EXPECT_EQ(HolderSeen(first->Receive()), "this");
    EXPECT_EQ(HolderSeen(watcher->Receive()), "another");
    TestMonitor second(*server, Mode::Attach);
    EXPECT_EQ(HolderSeen(second.Receive()), "another");

    // The second takes the keys: the first is told, and only the second types.
    second.Send(monitor::EncodeTakeKeys());
    EXPECT_EQ(HolderSeen(second.Receive()), "this");
    EXPECT_EQ(HolderSeen(first->Receive()), "another");
    first->Send(monitor::EncodeKey(BiosKey{'f', 0, false}));
    second.Send(monitor::EncodeKey(BiosKey{'s', 0, false}));
    first->Receive();
    second.Receive();
    EXPECT_EQ(server->TakeKey(), (BiosKey{'s', 0, false}));
    EXPECT_FALSE(server->TakeKey());
    // Taking them again changes nothing.
    second.Send(monitor::EncodeTakeKeys());
    EXPECT_TRUE(StatusesIn(second.Receive()).empty());
    EXPECT_EQ(log.With("monitor: took the sysop's keys from another monitor").size(), 1u);

    // The first leaves: the taker keeps the keys, until a later monitor takes them in turn.
    first.reset();
    EXPECT_TRUE(StatusesIn(second.Receive()).empty());
    second.Send(monitor::EncodeKey(BiosKey{'t', 0, false}));
    second.Receive();
    EXPECT_EQ(server->TakeKey(), (BiosKey{'t', 0, false}));
    TestMonitor third(*server, Mode::Attach);
    EXPECT_EQ(HolderSeen(third.Receive()), "another");
    third.Send(monitor::EncodeTakeKeys());
    third.Receive();
    EXPECT_EQ(HolderSeen(second.Receive()), "another");
    EXPECT_EQ(log.With("monitor: attached, watching only").size(), 1u);
    EXPECT_EQ(log.With("monitor: took the sysop's keys from another monitor").size(), 2u);
}

// The door's own terminal, where it has one, is in every status: a watcher shows it has the keys
// when no monitor holds them.
TEST_F(MonitorServerTest, TheStatusSaysWhetherTheDoorHasATerminalOfItsOwn) {
    TestMonitor watcher(*server, Mode::Watch);
    EXPECT_FALSE(StatusesIn(watcher.Receive()).back().doorTerminal);
    server->NoteOwnTerminal(true);
    server->Publish(true);
    EXPECT_TRUE(StatusesIn(watcher.Receive()).back().doorTerminal);
}

std::string KeysOf(std::string_view text) {
    std::string keys;
    for (char c : text) keys += monitor::EncodeKey(BiosKey{static_cast<std::uint8_t>(c), 0, false});
    return keys;
}

// A paste longer than the key buffer: the rest waits in the socket, not read, and comes on as
// the door takes keys, in order, even when the monitor has gone meanwhile; a watcher is served
// all the while.
TEST_F(MonitorServerTest, KeysBeyondTheBufferWaitInTheSocket) {
    const std::string paste = "The quick brown fox jumps over the lazy dog, twice over.";
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "the holder leaves after its paste" : "the holder stays");
        auto holder = std::make_unique<TestMonitor>(*server, Mode::Attach);
        TestMonitor watcher(*server, Mode::Attach);
        holder->Receive();
        watcher.Receive();
        holder->Send(KeysOf(paste));
        if (leaves) holder.reset();
        for (int i = 0; i < 5; ++i) server->WaitAndService(std::chrono::milliseconds(5));
        ASSERT_TRUE(server->PeekKey());

        // The door paints while the keys wait: the watcher still gets the new screen.
        Draw("A screen drawn while the keys wait");
        server->Publish(true);
        EXPECT_EQ(CountOf(watcher.Receive(), MessageType::Frame), 1u);

        std::string taken;
        while (auto key = server->TakeKey()) taken.push_back(static_cast<char>(key->ascii));
        EXPECT_EQ(taken, paste);
        if (!leaves) {
            // Still the holder: its next key counts as before.
            holder->Send(KeysOf("!"));
            holder->Receive();
            EXPECT_EQ(server->TakeKey(), (BiosKey{'!', 0, false}));
        }
    }
}

TEST_F(MonitorServerTest, AMonitorThatBreaksTheRulesIsDroppedAndNoOtherIs) {
    struct Case {
        const char* name;
        std::optional<Mode> hello;
        std::string sends;
    };
    std::string frame;
    monitor::EncodeFrame(screen, frame);
    const Case cases[] = {
        {"a key before its hello", std::nullopt, monitor::EncodeKey(BiosKey{'a', 0, false})},
        {"a hello of another version", std::nullopt, std::string("\x01\x02\x00\x00\x00\x09\x01", 7)},
        {"a second hello", Mode::Attach, monitor::EncodeHello(Mode::List)},
        {"a door's message", Mode::Attach, frame},
        {"an unknown message", Mode::Attach, std::string("\x63\x00\x00\x00\x00", 5)},
        {"a malformed key", Mode::Attach, std::string("\x02\x01\x00\x00\x00" "a", 6)},
        {"the keys asked for by a watcher", Mode::Watch, monitor::EncodeTakeKeys()},
        {"the keys asked for by the list", Mode::List, monitor::EncodeTakeKeys()},
        {"a take with a payload", Mode::Attach, std::string("\x04\x01\x00\x00\x00" "x", 6)},
        {"plain text", std::nullopt, "GET / HTTP/1.0\r\n\r\n"},
    };
    TestMonitor bystander(*server, Mode::Attach);
    bystander.Receive();
    for (const Case& c : cases) {
        TestMonitor rogue(*server, c.hello);
        rogue.Receive();
        rogue.Send(c.sends);
        EXPECT_TRUE(rogue.Closed()) << c.name;
        EXPECT_FALSE(bystander.Closed()) << c.name;
    }
    EXPECT_EQ(server->MonitorCount(), 1u);
    EXPECT_FALSE(server->TakeKey());
}

TEST_F(MonitorServerTest, AMonitorThatFallsBehindGetsAFreshScreenNotABacklog) {
    TestMonitor slow(*server, Mode::Attach);
    slow.Receive();
    // The monitor reads nothing while the door paints a thousand different screens; the door
    // never waits for it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        Draw("Screen number " + std::to_string(i));
        server->Publish(true);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(server->MonitorCount(), 1u);

    // Once it reads again it gets what was in flight and then the screen as it is now.
    const auto caughtUp = slow.Receive();
    const std::size_t frames = CountOf(caughtUp, MessageType::Frame);
    EXPECT_LT(frames, 200u);  // a frame per paint would be a thousand
    TextScreen copy;
    for (const Message& m : caughtUp) {
        if (m.type == MessageType::Frame) monitor::DecodeFrame(m.payload, copy);
    }
    EXPECT_TRUE(copy.Cells() == screen.Cells());
}

TEST_F(MonitorServerTest, MoreMonitorsThanAllowedAreClosedAsTheyCome) {
    std::vector<std::unique_ptr<TestMonitor>> monitors;
    for (std::size_t i = 0; i < MonitorServer::kMaxMonitors; ++i) {
        monitors.push_back(std::make_unique<TestMonitor>(*server, Mode::List));
        monitors.back()->Receive();
    }
    // Every one has spoken: the next is told why it is closed.
    TestMonitor extra(*server, Mode::List);
    const auto told = extra.Receive();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().type, MessageType::Busy);
    EXPECT_TRUE(extra.Closed());
    EXPECT_EQ(server->MonitorCount(), MonitorServer::kMaxMonitors);
}

const BiosKey kAltJ{0, 36, true};

// The holder presses Alt+J and the door takes that key, as its hot key handler does.
void PressShellKey(MonitorServer& server, TestMonitor& holder) {
    holder.Send(monitor::EncodeKey(kAltJ));
    holder.Receive();
    ASSERT_EQ(server.TakeKey(), kAltJ);
}

TEST_F(MonitorServerTest, TheShellRunsOnTheKeyHoldersTerminal) {
    EXPECT_FALSE(server->StartShell());  // no monitor holds the keys

    TestMonitor holder(*server, Mode::Attach);
    TestMonitor watcher(*server, Mode::Attach);
    holder.Receive();
    watcher.Receive();
    // Holding the keys is not enough: the shell is the one its Alt+J asked for.
    EXPECT_FALSE(server->StartShell());
    EXPECT_EQ(CountOf(holder.Receive(), MessageType::RunShell), 0u);
    PressShellKey(*server, holder);
    Draw("Type EXIT to return to door");
    ASSERT_TRUE(server->StartShell());
    EXPECT_TRUE(server->ShellRunning());
    const auto asked = holder.Receive();
    ASSERT_GE(asked.size(), 2u);
    // The screen with the door's hint comes first, then the request.
    EXPECT_EQ(asked[asked.size() - 2].type, MessageType::Frame);
    EXPECT_EQ(asked.back().type, MessageType::RunShell);
    EXPECT_EQ(CountOf(watcher.Receive(), MessageType::RunShell), 0u);

    // The watcher's word does not end it; the holder's does.
    watcher.Send(monitor::EncodeShellEnded({1, 1, 0, ""}));
    watcher.Receive();
    EXPECT_TRUE(server->ShellRunning());
    holder.Send(monitor::EncodeShellEnded({12, 0, 0, ""}));
    while (server->ShellRunning()) server->WaitAndService(std::chrono::milliseconds(100));
    ASSERT_TRUE(server->ShellOutcome());
    EXPECT_EQ(server->ShellOutcome()->cursorRow, 12);
    EXPECT_EQ(server->ShellOutcome()->failureCode, 0);
}

TEST_F(MonitorServerTest, AShellWhoseMonitorVanishesEndsWithoutAWord) {
    auto holder = std::make_unique<TestMonitor>(*server, Mode::Attach);
    holder->Receive();
    PressShellKey(*server, *holder);
    ASSERT_TRUE(server->StartShell());
    holder.reset();
    for (int i = 0; i < 50 && server->ShellRunning(); ++i) {
        server->WaitAndService(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(server->ShellRunning());
    EXPECT_FALSE(server->ShellOutcome());
}

// Keys typed after Alt+J, more than the buffer holds, come before the shell's end on the socket;
// the door takes no keys while the shell runs, yet the end is read and the keys are kept.
TEST_F(MonitorServerTest, TheShellsEndIsReadBehindKeysTypedBeforeIt) {
    TestMonitor holder(*server, Mode::Attach);
    holder.Receive();
    PressShellKey(*server, holder);
    ASSERT_TRUE(server->StartShell());
    holder.Receive();
    const std::string typed = "keys typed before the shell started, forty of them";
    holder.Send(KeysOf(typed) + monitor::EncodeShellEnded({3, 0, 0, ""}));
    for (int i = 0; i < 100 && server->ShellRunning(); ++i) {
        server->WaitAndService(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(server->ShellRunning());
    ASSERT_TRUE(server->ShellOutcome());
    std::string taken;
    while (auto key = server->TakeKey()) taken.push_back(static_cast<char>(key->ascii));
    EXPECT_EQ(taken, typed);
}

// The Alt+J of a holder that left before the door took it asks the next holder for nothing.
TEST_F(MonitorServerTest, AShellKeyOfAMonitorThatLeftStartsNoShellElsewhere) {
    auto first = std::make_unique<TestMonitor>(*server, Mode::Attach);
    TestMonitor second(*server, Mode::Attach);
    first->Receive();
    second.Receive();
    first->Send(monitor::EncodeKey(kAltJ));
    first->Receive();
    first.reset();
    second.Receive();
    ASSERT_EQ(server->TakeKey(), kAltJ);
    EXPECT_FALSE(server->StartShell());
    EXPECT_EQ(CountOf(second.Receive(), MessageType::RunShell), 0u);
}

}  // namespace
}  // namespace zel
