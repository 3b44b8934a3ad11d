// zelnet export in-process: callers' lines become messages with the kludges and a MSGID that
// never changes; lines zelnet appended itself stay home; a message is handed over again until
// it is seen to leave, also when the tosser was killed after marking it sent; a run killed
// between writing a message and recording it does not write a second one; nothing is written
// while a tosser runs on the board's configuration.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/process.h"
#include "zelnet/board.h"
#include "zelnet/exchange.h"
#include "zelnet/messagebase.h"
#include "zelnet/storedmessage.h"

namespace zel::net {
namespace {

using test::Printable;
using test::ScratchDir;
namespace fs = std::filesystem;

class ExportFixture : public ::testing::Test {
protected:
    ExportFixture() {
        fs::create_directories(door.path() / "msg");
        door.Write("ZELGART.DAT", "HEADLINE FROM BEFORE ZELNET\r\n");
        prefs = (door.path() / "crashmail.prefs").string();
        door.Write("crashmail.prefs", "");
        door.Write("zelnet.cfg", "address 21:1/100\nmessages " + (door.path() / "msg").string() +
                                     "\nboard Board A\ncrashmail-config " + prefs + "\n");
        Run();  // the first run marks where export starts
    }
    int Run() {
        Board board(door.path().string());
        board.LockRun();
        return Export(board);
    }
    void CallerAdds(const std::string& line) {
        LinuxFileSystem(door.path().string()).AppendLine("ZELGART.DAT", line);
    }
    State Record() { return Board(door.path().string()).LoadState(); }
    MessageBase Base() const { return MessageBase((door.path() / "msg").string()); }
    StoredMessage Read(std::uint32_t number) { return ParseMessage(Base().Read(number).bytes).message; }
    // What the scanner does: marks the message sent.
    void Scanned(std::uint32_t number) { ASSERT_TRUE(Base().SetAttribute(number, kAttrLocal | kAttrSent)); }

    ScratchDir door;
    std::string prefs;
};

TEST_F(ExportFixture, CallersLineBecomesOneMessageUntilSeenSent) {
    EXPECT_TRUE(Base().Numbers().empty());
    CallerAdds("DRAGON SEEN OVER THE HARBOUR");
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(Base().Numbers(), std::vector<std::uint32_t>{2});
    const State record = Record();
    ASSERT_EQ(record.outgoing.size(), 1u);
    const std::string msgid = MsgIdOf(Board(door.path().string()).config(), record.outgoing[0].serial);
    ASSERT_EQ(msgid.size(), 17u);
    const StoredMessage m = Read(2);
    EXPECT_EQ(m.from, "Zelgarth");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, "Zelgarth headline");
    EXPECT_EQ(m.origNode, 100);
    EXPECT_EQ(m.origNet, 1);
    EXPECT_EQ(m.attr, kAttrLocal);
    EXPECT_EQ(m.dateTime.size(), 19u);
    EXPECT_EQ(Printable(m.body), Printable("\x01MSGID: " + msgid + "\r\x01" "CHRS: CP437 2\r"
                                           "DRAGON SEEN OVER THE HARBOUR\r---\r * Origin: Board A (21:1/100)\r"));

    // Not yet scanned: nothing new is written, the same message waits.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Base().Numbers(), std::vector<std::uint32_t>{2});
    Scanned(2);
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(Record().outgoing.empty());
    EXPECT_EQ(Record().exportedTotal, 1u);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Base().Numbers(), std::vector<std::uint32_t>{2});
}

TEST_F(ExportFixture, MessagesLostBeforeTheyLeftAreHandedOverAgainWithTheirMsgid) {
    CallerAdds("FIRST OF THREE HEADLINES");
    CallerAdds("SECOND OF THREE HEADLINES");
    CallerAdds("THIRD OF THREE HEADLINES");
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(Base().Numbers(), (std::vector<std::uint32_t>{2, 3, 4}));
    const std::string first = Read(2).body, second = Read(3).body;

    // The tosser was killed in its scan: it marked 2 and 3 sent, left its lock and its packet
    // unfinished. Meanwhile 4 was overwritten by a message it tossed into the same number.
    Scanned(2);
    Scanned(3);
    door.Write("crashmail.prefs.busy", "");
    StoredMessage other;
    other.body = "\x01MSGID: 21:1/101 00000001\rSOMEONE ELSE\r";
    other.attr = kAttrSent;
    door.Write("msg/4.msg", EncodeMessage(other));
    ASSERT_EQ(Run(), 0);
    EXPECT_FALSE(fs::exists(door.path() / "crashmail.prefs.busy"));
    EXPECT_EQ(Read(2).attr, kAttrLocal);
    EXPECT_EQ(Read(3).attr, kAttrLocal);
    EXPECT_EQ(Read(2).body, first);
    EXPECT_EQ(Read(3).body, second);
    ASSERT_EQ(Base().Numbers(), (std::vector<std::uint32_t>{2, 3, 4, 5}));
    EXPECT_NE(Read(5).body.find("THIRD OF THREE HEADLINES"), std::string::npos);
    const State record = Record();
    ASSERT_EQ(record.outgoing.size(), 3u);
    EXPECT_EQ(KludgeValue(Read(5).body, "MSGID"), MsgIdOf(Board(door.path().string()).config(), record.outgoing[2].serial));

    // A clean scan afterwards: all three seen to leave.
    Scanned(2);
    Scanned(3);
    Scanned(5);
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(Record().outgoing.empty());
    EXPECT_EQ(Record().exportedTotal, 3u);
}

TEST_F(ExportFixture, ATossersLogOfDeletedOrphansHandsSentMessagesOverAgain) {
    const std::string log = (door.path() / "crashmail.log").string();
    door.Write("zelnet.cfg", "address 21:1/100\nmessages " + (door.path() / "msg").string() +
                                 "\ncrashmail-config " + prefs + "\ncrashmail-log " + log + "\n");
    door.Write("crashmail.log", "^ 04-Jan-27 21:43:49 Scanning for orphan files\n");
    CallerAdds("SCANNED, THEN ITS PACKET DELETED");
    ASSERT_EQ(Run(), 0);
    // The scan was killed and the lock removed by hand; the next run deleted the packet.
    Scanned(2);
    door.Write("crashmail.log", door.Read("crashmail.log") +
                                    "^ 04-Jan-27 21:44:00 Scanning for orphan files\n"
                                    "- 04-Jan-27 21:44:00 Deleting orphan tempfile /x/createpkt/3c129500.newpkt\n");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Read(2).attr, kAttrLocal);
    ASSERT_EQ(Record().outgoing.size(), 1u);
    // A clean scan after that: the log has nothing new of the kind, and the message has left.
    Scanned(2);
    door.Write("crashmail.log", door.Read("crashmail.log") + "^ 04-Jan-27 21:45:00 Scanning for orphan files\n");
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(Record().outgoing.empty());
}

TEST_F(ExportFixture, MessageWrittenButNotRecordedIsNotWrittenTwice) {
    CallerAdds("WRITTEN JUST BEFORE THE KILL");
    // The run got as far as giving the headline its serial and writing the message, and was
    // killed before it recorded the message's number.
    ASSERT_EQ(Run(), 0);
    Board board(door.path().string());
    State record = board.LoadState();
    ASSERT_EQ(record.outgoing.size(), 1u);
    record.outgoing[0].number = 0;
    record.probeFrom = 0;
    board.SaveState(record);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Base().Numbers(), std::vector<std::uint32_t>{2});
    EXPECT_EQ(Record().outgoing[0].number, 2u);
}

TEST_F(ExportFixture, NothingIsWrittenWhileTheTosserRuns) {
    // A process of the tosser's name on this board's configuration.
    const fs::path fake = door.path() / "crashmail";
    fs::copy_file("/bin/sh", fake);
    test::ChildLaunch launch;
    launch.argv = {fake.string(), "-c", "sleep 30; :", "SETTINGS", prefs};
    test::Child tosser(launch);
    door.Write("crashmail.prefs.busy", "");
    CallerAdds("MUST WAIT FOR THE TOSSER");
    for (int i = 0; i < 100; ++i) {
        // Until the child has started the program and goes by the tosser's name.
        std::string comm;
        std::FILE* f = std::fopen(("/proc/" + std::to_string(tosser.pid()) + "/comm").c_str(), "r");
        if (f) {
            char buf[64] = {};
            if (std::fgets(buf, sizeof buf, f)) comm = buf;
            std::fclose(f);
        }
        if (comm == "crashmail\n") break;
        usleep(10000);
    }
    Board board(door.path().string());
    board.LockRun();
    try {
        Export(board);
        ADD_FAILURE() << "exported while the tosser ran";
    } catch (const RunError& error) {
        EXPECT_EQ(error.status, kExitTryLater);
    }
    EXPECT_TRUE(Base().Numbers().empty());
    EXPECT_TRUE(fs::exists(door.path() / "crashmail.prefs.busy"));
    ::kill(-tosser.pid(), SIGKILL);  // its whole group, the sleep with it
    tosser.Wait();
    // Killed, it leaves its lock: now stale, removed, and the headline goes out.
    ASSERT_EQ(Export(board), 0);
    EXPECT_FALSE(fs::exists(door.path() / "crashmail.prefs.busy"));
    EXPECT_EQ(Base().Numbers(), std::vector<std::uint32_t>{2});
}

}  // namespace
}  // namespace zel::net
