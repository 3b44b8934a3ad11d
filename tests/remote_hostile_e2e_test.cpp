// A hostile caller against the real door: the sysop's hot keys typed down the caller's line
// (ESC and a letter, NUL and a scan code) must stay ordinary bytes, with the sysop's terminal
// on a pty so that hot keys exist at all; and megabytes sent while a screen is shown and at a
// prompt are read and dropped in bounded memory, after which the visit goes on.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/doorrun.h"
#include "tests/support/localnode.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// ESC h (hang up), ESC j (shell), ESC c (chat), ESC x (back to the BBS), NUL + 35 (Alt+H's
// scan code), ESC - (a minute less).
const std::string kCallersHotKeys = std::string("\x1bh\x1bj\x1b" "c\x1bx") + '\0' + "#\x1b-";

class CallersHotKeys : public ::testing::TestWithParam<CallerLine> {
protected:
    CallersHotKeys() { CopyDemo(dir); }
    ScratchDir dir;
};

TEST_P(CallersHotKeys, AreOrdinaryBytesAndNeverReachTheSysopKeys) {
    DoorRun door(dir, {GetParam(), true, true, {}});
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    auto minutesShown = [&](const char* field) {
        return door.SysopWaitFor([&](const VtScreen& s) { return s.RowText(25).find(field) != std::string::npos; });
    };
    ASSERT_TRUE(minutesShown(" 60 min. ")) << door.SysopRow(25);

    // At the first prompt every one of them is a key that is not listed, and dropped.
    door.CallerTypes(kCallersHotKeys);
    door.CallerTypes("y");
    ASSERT_TRUE(door.CallerReceives("Add your own Headline.")) << door.SysopScreenText();
    door.CallerTypes("a");
    ASSERT_TRUE(door.CallerReceives("[78D"));

    // In the line input ESC takes the line back, NUL alone is dropped, the rest is text.
    const std::size_t mark = door.CallerBytes().size();
    door.CallerTypes(kCallersHotKeys + "Safe headline\r");
    ASSERT_TRUE(door.CallerReceives("Is this correct?", mark)) << door.CallerBytes().substr(mark);
    door.CallerTypes("y");
    ASSERT_TRUE(door.CallerReceives("Add your own Headline.", mark));

    EXPECT_TRUE(door.Running());
    const std::string got = door.CallerBytes();
    for (const char* never : {"shelled to DOS", "Chat Mode", "Returning"}) {
        EXPECT_EQ(got.find(never), std::string::npos) << never;
        EXPECT_EQ(door.SysopBytes().find(never), std::string::npos) << never;
    }
    EXPECT_TRUE(minutesShown(" 60 min. ")) << door.SysopRow(25);
    const std::string stored = dir.Read("ZELGART.DAT");
    EXPECT_EQ(stored.substr(stored.rfind('\n', stored.size() - 2) + 1), "-Safe headline\r\n");

    // The same bytes on the sysop's keyboard are hot keys: a minute less.
    door.SysopTypes("\x1b-");
    EXPECT_TRUE(minutesShown(" 59 min. ")) << door.SysopRow(25);
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
    EXPECT_EQ(door.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, CallersHotKeys,
                         ::testing::Values(CallerLine::Socket, CallerLine::Pty, CallerLine::Serial),
                         [](const auto& info) { return std::string(CallerLineName(info.param)); });

// Bytes that answer no prompt of the visit, every other code included.
std::string Flood(std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    unsigned state = 7;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        const char ch = static_cast<char>(state >> 16);
        if (ch != 'Y' && ch != 'y' && ch != 'N' && ch != 'n') bytes.push_back(ch);
    }
    return bytes;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryGrowthKb = 64 * 1024;  // the sanitizer's own quarantine grows
constexpr std::size_t kFloodBytes = 1u << 20;  // and every key costs several times as much
#else
constexpr long kMemoryGrowthKb = 8 * 1024;
constexpr std::size_t kFloodBytes = 4u << 20;
#endif
constexpr long kMemoryLimitKb = 20 * 1024;

struct FloodCase {
    const char* name;
    bool duringScreenFile;
    std::size_t bytes;
};

class CallerFlood : public ::testing::TestWithParam<FloodCase> {
protected:
    CallerFlood() { CopyDemo(dir); }
    ScratchDir dir;
};

TEST_P(CallerFlood, IsReadAndDroppedInBoundedMemory) {
    const FloodCase param = GetParam();
    if (param.duringScreenFile) {
        std::string art;
        while (art.size() < 1u << 20) art += "\x1b[1;33m\xdb\xdb Extra! \xdb\xdb\r\n";
        dir.Write("zel1.ANS", art);
    }
    DoorRun door(dir, {CallerLine::Socket, true, false, {}});
    ASSERT_TRUE(door.CallerWaitFor([](const std::string& got) { return !got.empty(); }));
    const long before = door.StatusKb("VmRSS");
    ASSERT_GT(before, 0);
    if (!param.duringScreenFile) {
        ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    }

    ASSERT_TRUE(door.CallerTypes(Flood(param.bytes)));
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    const std::size_t mark = door.CallerBytes().size();
    door.CallerTypes("y");
    ASSERT_TRUE(door.CallerReceives("Add your own Headline.", mark, 120s));
    const long peak = door.StatusKb("VmHWM");
    RecordProperty("VmHWM_kB", static_cast<int>(peak));
    EXPECT_LT(peak - before, kMemoryGrowthKb) << "before " << before << " kB, peak " << peak;
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak, kMemoryLimitKb);
#endif
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
    EXPECT_EQ(door.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Floods, CallerFlood,
                         ::testing::Values(FloodCase{"AtThePrompt", false, kFloodBytes},
                                           FloodCase{"DuringTheScreenFile", true, kFloodBytes}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zel::test
