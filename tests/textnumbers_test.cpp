// Rounding to 16 and 32 bits with halves to the even neighbour, the overflow code, the two
// number-to-text forms, upper-casing and the capitalisation of callers' names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "door/textnumbers.h"
#include "platform/platform.h"

namespace zel {
namespace {

struct RoundRow {
    const char* name;
    double value;
    int expected;  // ignored when `overflows`
    bool overflows;
};

int OverflowCode(auto&& convert) {
    try {
        convert();
    } catch (const FileError& error) {
        return error.code;
    }
    return 0;
}

TEST(RoundToInt16, HalvesGoToTheEvenNeighbourAndOutOfRangeIsCodeSix) {
    const double inf = std::numeric_limits<double>::infinity();
    const RoundRow rows[] = {
        {"half below even", 2.5, 2, false},
        {"half above odd", 3.5, 4, false},
        {"negative half to even", -2.5, -2, false},
        {"negative half to even, away", -3.5, -4, false},
        {"zero and a half", 0.5, 0, false},
        {"over a half", 29.6, 30, false},
        {"under a half", 29.4, 29, false},
        {"the double just under a half", 0.49999999999999994, 0, false},
        {"the double just over a half", 2.5000000000000004, 3, false},
        {"negative under a half", -0.4, 0, false},
        {"largest", 32767.0, 32767, false},
        {"largest plus a bit", 32767.4, 32767, false},
        {"largest plus a half rounds up out", 32767.5, 0, true},
        {"smallest", -32768.0, -32768, false},
        {"smallest minus a half rounds to even inside", -32768.5, -32768, false},
        {"below smallest", -32768.6, 0, true},
        {"far out", 1e300, 0, true},
        {"infinite", inf, 0, true},
        {"not a number", std::nan(""), 0, true},
    };
    for (const RoundRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.overflows) {
            EXPECT_EQ(OverflowCode([&] { RoundToInt16(row.value); }), ErrorCode::overflow);
        } else {
            EXPECT_EQ(RoundToInt16(row.value), row.expected);
        }
    }
}

TEST(RoundToInt32, LimitsOfThirtyTwoBits) {
    EXPECT_EQ(RoundToInt32(2147483647.0), 2147483647);
    EXPECT_EQ(RoundToInt32(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(RoundToInt32(1798.5), 1798);
    EXPECT_EQ(OverflowCode([] { RoundToInt32(2147483647.5); }), ErrorCode::overflow);
    EXPECT_EQ(OverflowCode([] { RoundToInt32(-2147483649.0); }), ErrorCode::overflow);
}

TEST(RoundedInt16, ReadsTheLeadingNumberOfAText) {
    EXPECT_EQ(RoundedInt16("29.6"), 30);
    EXPECT_EQ(RoundedInt16("  45 minutes"), 45);
    EXPECT_EQ(RoundedInt16("none"), 0);
    EXPECT_EQ(RoundedInt16(""), 0);
    EXPECT_EQ(OverflowCode([] { RoundedInt16("40000"); }), ErrorCode::overflow);
}

TEST(NumberText, TrimmedAndSignSpaced) {
    EXPECT_EQ(TrimmedNumberText(5), "5");
    EXPECT_EQ(TrimmedNumberText(0), "0");
    EXPECT_EQ(TrimmedNumberText(-7), "-7");
    EXPECT_EQ(TrimmedNumberText(-32768), "-32768");
    EXPECT_EQ(SignSpacedNumberText(10), " 10");
    EXPECT_EQ(SignSpacedNumberText(0), " 0");
    EXPECT_EQ(SignSpacedNumberText(-1), "-1");
}

TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
    EXPECT_EQ(UpperCase("/home/bbs/node1/door.sys"), "/HOME/BBS/NODE1/DOOR.SYS");
    EXPECT_EQ(UpperCase("\x84\x81 m\xe9"), "\x84\x81 M\xe9");  // CP437 letters stay
}

TEST(CapitaliseName, FirstLettersAfterApostropheBlankHyphenAndFullStop) {
    const struct {
        const char* input;
        const char* expected;
    } rows[] = {
        {"JOHN O'BRIEN-SMITH", "John O'Brien-Smith"},
        {"mary ann st.clair", "Mary Ann St.Clair"},
        {"SysOp", "Sysop"},
        {"JOHN ", "John "},
        {"JOHN-", "John-"},
        {"", ""},
        {"x", "X"},
        {" leading blank", " Leading Blank"},
        {"d.j.  smith", "D.J.  Smith"},
        {"2nd USER", "2nd User"},
        {"\x8e" "BERG \x99ZT", "\x8e" "berg \x99zt"},  // CP437 capitals are not letters here
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(CapitaliseName(row.input), row.expected);
    }
}

}  // namespace
}  // namespace zel
