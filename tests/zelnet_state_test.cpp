// zelnet.cfg and zelnet's record: the settings and their faults, the record's round trip, a
// damaged record refused rather than guessed at, and a new record starting at the data file's end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fakes.h"
#include "zelnet/board.h"
#include "zelnet/config.h"
#include "zelnet/state.h"

namespace zel::net {
namespace {

using test::ScratchDir;

TEST(ZelnetConfig, SettingsAndDefaults) {
    const Config c = ParseConfig(
        "# board A\naddress 21:1/100@testnet\r\nmessages /srv/msg/ZELGARTH\n\n  board  The Lair  \n"
        "crashmail-config /srv/crashmail.prefs\n");
    EXPECT_EQ(c.address, (Address{21, 1, 100, 0}));
    EXPECT_EQ(c.area, "ZELGARTH");
    EXPECT_EQ(c.messages, "/srv/msg/ZELGARTH");
    EXPECT_EQ(c.board, "The Lair");
    EXPECT_FALSE(c.tag);
    EXPECT_EQ(c.crashmailConfig, "/srv/crashmail.prefs");
    EXPECT_TRUE(ParseConfig("address 2:250/3.7\nmessages m\ntag on\narea LEAGUE\n").tag);
    EXPECT_EQ(AddressText(ParseConfig("address 2:250/3.7\nmessages m\n").address), "2:250/3.7");
}

TEST(ZelnetConfig, FaultsNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"messages m\n", "no address"},
        {"address 21:1/100\n", "no messages directory"},
        {"address 21:1/100\nmessages m\ncolour red\n", "line 3: unknown setting colour"},
        {"address 21/1:100\nmessages m\n", "line 1: not an address"},
        {"address 0:1/100\nmessages m\n", "line 1: not an address"},
        {"address 21:1/70000\nmessages m\n", "line 1: not an address"},
        {"address 21:1/100\nmessages m\ntag yes\n", "line 3: tag is on or off"},
        {"address 21:1/100\nmessages m\narea TWO WORDS\n", "line 3: an area's name is one word"},
        {"address 21:1/100\nmessages m\nboard A\x1b[2JB\n", "control character"},
    };
    for (const Case& c : cases) {
        try {
            ParseConfig(c.text);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ZelnetRecord, RoundTrip) {
    State s;
    s.nextSerial = 0xfffffff0u;
    s.exportedThrough = 1234;
    s.areaThrough = 57;
    s.probeFrom = 9;
    s.crashmailLogThrough = 77;
    s.tosserCutShort = true;
    s.lastExport = 1800000000;
    s.lastExportCount = 2;
    s.exportedTotal = 10;
    s.importedTotal = 11;
    s.refusedTotal = 3;
    s.outgoing = {{5, 12, " leading blank, trailing blank "}, {6, 0, "\xb0\xb1 CP437"}};
    s.seen = {1, 0xffffffffffffffffULL};
    s.ownLines = {{0, 42}, {100, 43}};
    s.pendingFrom = 500;
    s.pending = {{7, "SAME TEXT"}, {8, "SAME TEXT"}};
    AddRecent(s, true, 1800000001, "IN LINE");
    const State back = ParseState(EncodeState(s));
    EXPECT_EQ(EncodeState(back), EncodeState(s));
    EXPECT_EQ(back.outgoing[0].text, " leading blank, trailing blank ");
    EXPECT_EQ(back.pending[1].key, 8u);
    EXPECT_TRUE(back.tosserCutShort);
}

TEST(ZelnetRecord, DamagedRecordsAreRefused) {
    const std::string good = EncodeState(State{});
    const std::string cases[] = {"", "zelnet-state 2\nend\n", good.substr(0, good.size() - 4),
                                 good.substr(0, good.size() - 1), good + "next-serial 1\n",
                                 "zelnet-state 1\nnext-serial x\nend\n", "zelnet-state 1\nwhat 1\nend\n"};
    for (const std::string& text : cases) EXPECT_THROW(ParseState(text), std::runtime_error) << text;
}

TEST(ZelnetRecord, NewRecordStartsAtTheDataFilesEndAndIsReplacedWhole) {
    ScratchDir dir;
    dir.Write("zelnet.cfg", "address 21:1/100\nmessages msg\n");
    dir.Write("ZELGART.DAT", "OLD HEADLINE ONE\r\nOLD HEADLINE TWO\r\n");
    Board board(dir.path().string());
    State s = board.LoadState();
    EXPECT_EQ(s.exportedThrough, 36u);
    EXPECT_NE(s.nextSerial, 0u);
    s.areaThrough = 4;
    board.SaveState(s);
    EXPECT_EQ(board.LoadState().areaThrough, 4u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ZELGART.DAT", "zelnet.cfg", "zelnet.sta"}));
    dir.Write("zelnet.sta", "zelnet-state 1\nnext-serial 1\n");
    try {
        board.LoadState();
        ADD_FAILURE();
    } catch (const RunError& error) {
        EXPECT_NE(error.message.find("damaged"), std::string::npos);
    }
}

}  // namespace
}  // namespace zel::net
