// zelnet import in-process: hostile messages taken as a caller's input would be, one log line
// each, the data file never corrupted; copies and the board's own messages dropped; a batch
// that a killed run left finished without a line twice; an area of 100,000 messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "zelnet/board.h"
#include "zelnet/exchange.h"
#include "zelnet/messagebase.h"
#include "zelnet/storedmessage.h"

namespace zel::net {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

std::string Body(const std::string& msgid, const std::string& text) {
    return "\x01MSGID: " + msgid + "\r\x01" "CHRS: CP437 2\r" + text + "\r---\r * Origin: Elsewhere (21:1/100)\r" +
           "SEEN-BY: 1/100 101\r\x01PATH: 1/100 101\r";
}

std::string Message(const std::string& body, std::uint16_t attr = kAttrSent) {
    StoredMessage m;
    m.from = "Zelgarth";
    m.to = "All";
    m.subject = "Zelgarth headline";
    m.attr = attr;
    m.body = body;
    return EncodeMessage(m);
}

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ImportFixture : public ::testing::Test {
protected:
    ImportFixture() {
        fs::create_directories(door.path() / "msg");
        door.Write("zelnet.cfg", "address 21:1/101\nmessages " + (door.path() / "msg").string() + "\n" + extraConfig);
        door.Write("ZELGART.DAT", "OLD HEADLINE\r\n");
    }
    void Put(std::uint32_t number, const std::string& bytes) {
        door.Write("msg/" + std::to_string(number) + ".msg", bytes);
    }
    int RunImport() {
        Board board(door.path().string());
        board.LockRun();
        return Import(board);
    }
    std::string LogText() { return fs::exists(door.path() / "zelnet.log") ? door.Read("zelnet.log") : ""; }
    std::size_t LogLinesNaming(const std::string& text) {
        std::size_t count = 0;
        for (const std::string& line : Lines(LogText())) count += line.find(text) != std::string::npos;
        return count;
    }

    std::string extraConfig;
    ScratchDir door;
};

TEST_F(ImportFixture, HostileMessagesAreTakenAsACallersInput) {
    const std::string longText = "LONG " + std::string(10 * 1024, 'X');
    struct Case {
        std::string bytes;
        std::string stored;  // empty: nothing stored
        bool logged;
    } cases[] = {
        {Message(Body("21:1/100 00000001", "DOG BITES MAN")), "DOG BITES MAN", false},
        {Message(Body("21:1/100 00000002", longText)), longText.substr(0, 78), true},
        {Message(Body("21:1/100 00000003", "BELL\x07 AND\x1b[2J CLEAR\x7f")), "BELL AND[2J CLEAR", true},
        {Message(Body("21:1/100 00000004", "THE MAYOR IS AN ASS")), "", true},
        {Message(Body("21:1/100 00000005", "HI")), "", true},
        {Message(Body("21:1/100 00000006", "")), "", true},
        {Message("\x01" "CHRS: CP437 2\rNO IDENTITY AT ALL\r"), "", true},
        {Message(Body("21:1/100 00000001", "SAME MSGID, OTHER TEXT")), "", true},
        {Message(Body("21:1/101 00000007", "OUR OWN, BACK AGAIN")), "", false},
        {Message(Body("21:1/100 00000008", "WRITTEN HERE, LOCAL"), kAttrLocal), "", false},
        {Message(Body("21:1/100 00000009", "CUT SHORT")).substr(0, 100), "", true},
        {Message(Body("21:1/100 0000000a", "NO END")).substr(0, 240), "", true},
        {std::string(kLargestMessageFile + 10, 'M'), "", true},
        {Message(Body("21:1/100 0000000b", "\xb0\xb1\xb2 PC CHARACTERS \xdb")), "\xb0\xb1\xb2 PC CHARACTERS \xdb", false},
    };
    std::vector<std::string> expected = {"OLD HEADLINE\r"};
    std::uint32_t number = 2;
    for (const Case& c : cases) {
        Put(number++, c.bytes);
        if (!c.stored.empty()) expected.push_back(c.stored + "\r");
    }
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")), expected);
    number = 2;
    for (const Case& c : cases) {
        EXPECT_EQ(LogLinesNaming(" " + std::to_string(number) + ".msg"), c.logged ? 1u : 0u)
            << number << ".msg\n" << LogText();
        ++number;
    }
    // Run again: nothing more stored, nothing logged again about the same files.
    const std::string log = LogText();
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")), expected);
    EXPECT_EQ(LogLinesNaming(".msg"), Lines(log).size() - 1) << LogText();
}

TEST_F(ImportFixture, CopiesDeliveredLaterAreDropped) {
    Put(2, Message(Body("21:1/100 00000001", "FIRST DELIVERY")));
    ASSERT_EQ(RunImport(), 0);
    Put(3, Message(Body("21:1/100 00000001", "FIRST DELIVERY")));
    Put(4, Message(Body("21:1/100 00000002", "FIRST DELIVERY")));  // another message, same words
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")),
              (std::vector<std::string>{"OLD HEADLINE\r", "FIRST DELIVERY\r", "FIRST DELIVERY\r"}));
    // The area emptied and filled again from 2 (renumbered): still each message once.
    fs::remove_all(door.path() / "msg");
    fs::create_directories(door.path() / "msg");
    Put(2, Message(Body("21:1/100 00000002", "FIRST DELIVERY")));
    Put(3, Message(Body("21:1/100 00000003", "NEW ONE AFTER THE PURGE")));
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")).back(), "NEW ONE AFTER THE PURGE\r");
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")).size(), 4u);
}

TEST_F(ImportFixture, ARecordLostDoesNotBringTheAreaInTwice) {
    Put(2, Message(Body("21:1/100 00000001", "TAKEN IN BEFORE")));
    ASSERT_EQ(RunImport(), 0);
    fs::remove(door.path() / "zelnet.sta");
    Put(3, Message(Body("21:1/100 00000002", "ARRIVED AFTER THE LOSS")));
    ASSERT_EQ(RunImport(), 0);
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")),
              (std::vector<std::string>{"OLD HEADLINE\r", "TAKEN IN BEFORE\r", "ARRIVED AFTER THE LOSS\r"}));
}

TEST_F(ImportFixture, BoardTagWhenAskedFor) {
    door.Write("zelnet.cfg", "address 21:1/101\nmessages " + (door.path() / "msg").string() + "\ntag on\n");
    Put(2, Message(Body("21:1/100 00000001", "DOG BITES MAN")));
    Put(3, Message(Body("21:1/100 00000002", std::string(100, 'Y'))));
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")),
              (std::vector<std::string>{"OLD HEADLINE\r", "1/100: DOG BITES MAN\r", "1/100: " + std::string(71, 'Y') + "\r"}));
}

TEST_F(ImportFixture, BatchLeftByAKilledRunIsFinishedWithoutALineTwice) {
    // The record says three lines were being appended from the data file's old end, and the
    // kill came after the first of them; meanwhile another node appended a caller's line.
    Board board(door.path().string());
    State state = board.LoadState();
    state.pendingFrom = door.Read("ZELGART.DAT").size();
    state.pending = {{MessageKey("ZELGARTH", "21:1/100 1"), "SAME WORDS TWICE"},
                     {MessageKey("ZELGARTH", "21:1/100 2"), "IN BETWEEN"},
                     {MessageKey("ZELGARTH", "21:1/100 3"), "SAME WORDS TWICE"}};
    state.areaThrough = 4;
    board.SaveState(state);
    door.Write("ZELGART.DAT", "OLD HEADLINE\r\nSAME WORDS TWICE\r\nA CALLER ON NODE 2");  // no CR LF yet
    Put(2, Message(Body("21:1/100 1", "SAME WORDS TWICE")));
    Put(3, Message(Body("21:1/100 2", "IN BETWEEN")));
    Put(4, Message(Body("21:1/100 3", "SAME WORDS TWICE")));
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(door.Read("ZELGART.DAT"),
              "OLD HEADLINE\r\nSAME WORDS TWICE\r\nA CALLER ON NODE 2\r\nIN BETWEEN\r\nSAME WORDS TWICE\r\n");
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")).size(), 5u);
    // Only the caller's line is this board's own: the imported ones are never sent back.
    Board again(door.path().string());
    again.LockRun();
    State before = again.LoadState();
    before.exportedThrough = 0;
    again.SaveState(before);
    ASSERT_EQ(Export(again), 0);
    const State after = again.LoadState();
    ASSERT_EQ(after.outgoing.size(), 2u);
    EXPECT_EQ(after.outgoing[0].text, "OLD HEADLINE");
    EXPECT_EQ(after.outgoing[1].text, "A CALLER ON NODE 2");
}

TEST_F(ImportFixture, AnAreaOfAHundredThousandMessages) {
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "21:1/100 %08x", i + 1);
        Put(static_cast<std::uint32_t>(i + 2), Message(Body(id, "HEADLINE NUMBER " + std::to_string(i))));
    }
    ASSERT_EQ(RunImport(), 0);
    const std::vector<std::string> lines = Lines(door.Read("ZELGART.DAT"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCount) + 1);
    EXPECT_EQ(lines[1], "HEADLINE NUMBER 0\r");
    EXPECT_EQ(lines.back(), "HEADLINE NUMBER 99999\r");
    ASSERT_EQ(RunImport(), 0);
    EXPECT_EQ(Lines(door.Read("ZELGART.DAT")).size(), static_cast<std::size_t>(kCount) + 1);
}

}  // namespace
}  // namespace zel::net
