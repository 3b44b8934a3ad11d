// Key-sequence folding: the cursor, editing and function keys terminals send are taken out
// whole, a lone ESC is held until the next byte or its release, and a broken sequence never
// swallows the control key that broke it.
#include <gtest/gtest.h>

#include <string>

#include "line/keysequences.h"

namespace zel {
namespace {

TEST(KeySequenceFolder, FoldsTerminalKeysAndKeepsEverythingElse) {
    struct Row {
        const char* name;
        std::string caller;
        std::string door;
        bool holding;  // an ESC waits at the end
    };
    const Row rows[] = {
        {"plain keys", "abc\r", "abc\r", false},
        {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "", false},
        {"application-mode arrows", "\x1bOA\x1bOD", "", false},
        {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "", false},
        {"Home End Insert Delete PgUp PgDn", "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "", false},
        {"xterm Home and End", "\x1b[H\x1b[F", "", false},
        {"modified keys with parameters", "\x1b[1;5C\x1b[15;2~", "", false},
        {"keys between letters", "a\x1b[Db\x1bOPc", "abc", false},
        {"lone ESC held", "\x1b", "", true},
        {"ESC then a letter is the ESC key and the letter", "\x1bx", "\x1bx", false},
        {"ESC ESC: the first is a key, the second held", "\x1b\x1b", "\x1b", true},
        {"ESC then CR", "\x1b\r", "\x1b\r", false},
        {"introducer alone waits for the rest", "\x1b[", "", false},
        {"CR breaks a sequence and still acts", "\x1b[1\r", "\r", false},
        {"a new ESC breaks a sequence", "\x1b[1\x1b[A", "", false},
        {"a broken sequence then a lone ESC", "\x1b[\x1b", "", true},
        {"8-bit byte breaks a sequence and is kept", "\x1b[\xb0", "\xb0", false},
        {"over-long sequence stops being folded",
         "\x1b[" + std::string(KeySequenceFolder::kLongestSequence + 1, '1') + "23x", "23x", false},
        {"longest sequence still folded",
         "\x1b[" + std::string(KeySequenceFolder::kLongestSequence, '1') + "~z", "z", false},
    };
    for (const Row& row : rows) {
        KeySequenceFolder folder;
        std::string out;
        for (const char ch : row.caller) folder.Take(static_cast<std::uint8_t>(ch), out);
        EXPECT_EQ(out, row.door) << row.name;
        EXPECT_EQ(folder.HoldingEscape(), row.holding) << row.name;
    }
}

TEST(KeySequenceFolder, AHeldEscapeIsReleasedOnceOrDropped) {
    KeySequenceFolder folder;
    std::string out;
    folder.Take(0x1b, out);
    folder.ReleaseEscape(out);
    folder.ReleaseEscape(out);
    EXPECT_EQ(out, "\x1b") << "one ESC key, never two";
    EXPECT_FALSE(folder.HoldingEscape());
    folder.Take('[', out);
    EXPECT_EQ(out, "\x1b[") << "after the release, [ is an ordinary key";

    out.clear();
    folder.Take(0x1b, out);
    folder.DropEscape();
    folder.Take('A', out);
    EXPECT_EQ(out, "A");
}

}  // namespace
}  // namespace zel
