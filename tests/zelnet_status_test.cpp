// zelnet status: the record's counts, the failures after the last success in the mailer's and
// the tosser's logs (both end with status 0 whatever happened), and the tosser's stale lock
// removed only when no tosser runs and no other zelnet works.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fakes.h"
#include "zelnet/board.h"
#include "zelnet/exchange.h"

namespace zel::net {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

class StatusFixture : public ::testing::Test {
protected:
    StatusFixture() {
        fs::create_directories(door.path() / "msg");
        const std::string d = door.path().string();
        door.Write("zelnet.cfg", "address 21:1/100\nmessages " + d + "/msg\ncrashmail-config " + d +
                                     "/crashmail.prefs\nbinkd-log " + d + "/binkd.log\ncrashmail-log " + d +
                                     "/crashmail.log\n");
        door.Write("ZELGART.DAT", "");
    }
    // The status's output and exit status.
    std::pair<std::string, int> Run() {
        Board board(door.path().string());
        testing::internal::CaptureStdout();
        const int status = Status(board);
        return {testing::internal::GetCapturedStdout(), status};
    }
    ScratchDir door;
};

const char* const kGoodSession =
    "+ 04 Jan 21:43:55 [4788] done (to 21:1/101@testnet, OK, S/R: 1/0 (266/0 bytes))\n";
const char* const kRefusedCall =
    "+ 04 Jan 21:47:05 [16964] call to 21:1/101@testnet\n"
    "? 04 Jan 21:47:05 [16964] connection to 21:1/101@testnet failed: Connection refused\n";
const char* const kGoodToss =
    "= 04-Jan-27 21:43:55 Imported -> Imported messages:      1      Routed netmails:      0\n"
    "- 04-Jan-27 21:43:55 CrashMail end\n";
const char* const kBadPacket = "! 04-Jan-27 21:50:00 Renaming /x/inbound/3bf5bf00.pkt to .bad\n";

TEST_F(StatusFixture, FailuresAfterTheLastSuccessAreReported) {
    struct Case {
        std::string binkd, crashmail;
        int status;
        const char* shown;
    } cases[] = {
        {kGoodSession, kGoodToss, 0, "no failures since"},
        {std::string(kRefusedCall) + kGoodSession, kGoodToss, 0, "last success: + 04 Jan 21:43:55"},
        {std::string(kGoodSession) + kRefusedCall, kGoodToss, 1, "failed: Connection refused"},
        {"+ 04 Jan 21:50:00 [5] done (to 21:1/101@testnet, failed, S/R: 0/0 (0/0 bytes))\n", kGoodToss, 1,
         "1 failures:"},
        {kGoodSession, std::string(kGoodToss) + kBadPacket, 1, "Renaming /x/inbound/3bf5bf00.pkt to .bad"},
        {kGoodSession, std::string(kBadPacket) + kGoodToss, 0, "no failures since"},
    };
    for (const Case& c : cases) {
        door.Write("binkd.log", c.binkd);
        door.Write("crashmail.log", c.crashmail);
        const auto [text, status] = Run();
        EXPECT_EQ(status, c.status) << text;
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

TEST_F(StatusFixture, CountsAndAStaleLockOfTheTosser) {
    {
        Board board(door.path().string());
        State state = board.LoadState();
        state.exportedTotal = 3;
        state.importedTotal = 4;
        state.outgoing = {{7, 2, "WAITING FOR THE SCAN"}};
        AddRecent(state, true, 1800000000, "AN IMPORTED ONE");
        board.SaveState(state);
    }
    door.Write("crashmail.prefs.busy", "");
    {
        // Another zelnet at work: the lock is left to it.
        Board other(door.path().string());
        other.LockRun();
        const std::string text = Run().first;
        EXPECT_NE(text.find("exported: 3 headlines seen sent"), std::string::npos) << text;
        EXPECT_NE(text.find("1 handed over, waiting for the scan"), std::string::npos) << text;
        EXPECT_NE(text.find("imported: 4 headlines"), std::string::npos) << text;
        EXPECT_NE(text.find("AN IMPORTED ONE"), std::string::npos) << text;
        EXPECT_NE(text.find("binkd log: "), std::string::npos) << text;
        EXPECT_TRUE(fs::exists(door.path() / "crashmail.prefs.busy"));
    }
    const std::string text = Run().first;
    EXPECT_NE(text.find("stale lock"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(door.path() / "crashmail.prefs.busy"));
    // The next export learns that the tosser's run was cut short.
    EXPECT_TRUE(Board(door.path().string()).LoadState().tosserCutShort);
}

}  // namespace
}  // namespace zel::net
