// UTF-8 for the caller's line: the door's CP437 out as UTF-8 (controls and ANSI sequences left
// alone), the caller's UTF-8 in as CP437 where the character has a code, and malformed input
// dropped without taking the next character along, whole and cut anywhere.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "line/utf8.h"

namespace zel {
namespace {

std::string Decode(const std::string& bytes, std::size_t piece) {
    Utf8ToCp437 decoder;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decoder.Take(std::string_view(bytes).substr(at, piece), out);
    }
    return out;
}

TEST(Cp437ToUtf8, GlyphsAboveAsciiControlsAsTheyAre) {
    struct Row {
        const char* name;
        std::string door, line;
    };
    const Row rows[] = {
        {"ASCII text", "Hello, world", "Hello, world"},
        {"colour and clear", "\x1b[0;1;33m\x1b[2J\x1b[H", "\x1b[0;1;33m\x1b[2J\x1b[H"},
        {"controls stay controls", std::string("\r\n\b\a\t\f\0\x7f", 8),
         std::string("\r\n\b\a\t\f\0\x7f", 8)},
        {"shades and boxes", "\xb0\xb1\xb2\xc9\xcd\xbb", "░▒▓╔═╗"},
        {"letters and signs", "\x80\x9c\xe1\xf8", "Ç£ß°"},
        {"255 is a no-break space", "\xff", "\u00a0"},
    };
    for (const Row& row : rows) EXPECT_EQ(Cp437ToUtf8(row.door), row.line) << row.name;
}

TEST(Utf8ToCp437, EveryCodeFrom128ComesBackFromItsGlyph) {
    for (int code = 128; code < 256; ++code) {
        const std::string door(1, static_cast<char>(code));
        for (std::size_t piece : {std::size_t{8}, std::size_t{1}}) {
            EXPECT_EQ(Decode(Cp437ToUtf8(door), piece), door) << "code " << code;
        }
    }
}

TEST(Utf8ToCp437, MapsWhatHasACodeAndDropsTheRestSafely) {
    struct Row {
        const char* name;
        std::string caller, door;
    };
    const Row rows[] = {
        {"ASCII and controls", "ab\r\x1b[A\x7f", "ab\r\x1b[A\x7f"},
        {"two-byte letters", "café ü", "caf\x82 \x81"},
        {"three-byte box pieces", "╔═╗", "\xc9\xcd\xbb"},
        {"no code: dropped", "a€b", "ab"},
        {"four-byte character: dropped", "a\xf0\x9f\x98\x80" "b", "ab"},
        // A picture of a control code must not become that control (an arrow is not ESC, the
        // house not DEL, the smiley not ^A).
        {"control pictures dropped", "←⌂☺", ""},
        {"stray continuation bytes", "a\x80\xbf" "b", "ab"},
        {"bytes that never start a character", "a\xc0\xc1\xf5\xff" "b", "ab"},
        {"overlong forms", "a\xc0\xaf\xe0\x80\xaf" "b", "ab"},
        {"surrogate", "a\xed\xa0\x80" "b", "ab"},
        {"beyond the last code point", "a\xf4\x90\x80\x80" "b", "ab"},
        {"cut off by ASCII, which is kept", "\xc3" "a\xe2\x95" "b", "ab"},
        {"cut off by a new character", "\xe2\x95\xc3\xa9", "\x82"},
        {"cut off at the end", "x\xe2\x95", "x"},
    };
    for (const Row& row : rows) {
        for (std::size_t piece : {row.caller.size() + 1, std::size_t{1}, std::size_t{2}}) {
            EXPECT_EQ(Decode(row.caller, piece), row.door) << row.name << ", pieces of " << piece;
        }
    }
}

// What goes to the caller in pieces is cut only where a character ends, at the most asked for.
TEST(WholeCharactersWithin, CutsOnlyBetweenCharacters) {
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t most, cut;
    };
    const std::string box = "╔═╗";  // three bytes each
    const Row rows[] = {
        {"all of it fits", "a╔b", 10, 5},
        {"exactly all of it", "a╔b", 5, 5},
        {"ASCII anywhere", "abcdef", 4, 4},
        {"before a three-byte character's last byte", box, 8, 6},
        {"before its second byte", box, 7, 6},
        {"right after a character", box, 6, 6},
        {"inside a two-byte letter", "café", 4, 3},
        {"after the two-byte letter", "cafés", 5, 5},
        {"inside a four-byte character", "a\xf0\x9f\x98\x80" "b", 4, 1},
        {"the first character is longer than the room", box, 2, 0},
        {"nothing asked for", box, 0, 0},
        // What the kernel left of a character it took in part is whole in itself.
        {"the rest of a character begun before", "\x95\x90╗", 3, 2},
        {"a run of continuation bytes too long for UTF-8", std::string(6, '\x80'), 4, 4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WholeCharactersWithin(row.bytes, row.most), row.cut) << row.name;
    }
    // Every cut of a screen of mixed widths falls between two of its characters.
    const std::string screen = Cp437ToUtf8("x\xb0\xb1\x82" "ab\xcd\xe1\xc9" "yz\x81\xdb");
    for (std::size_t most = 0; most <= screen.size(); ++most) {
        const std::size_t cut = WholeCharactersWithin(screen, most);
        EXPECT_LE(cut, most);
        EXPECT_GE(cut + 2, most) << "at most a character's bytes held back";
        Utf8ToCp437 decoder;
        std::string head, tail;
        decoder.Take(std::string_view(screen).substr(0, cut), head);
        Utf8ToCp437 second;
        second.Take(std::string_view(screen).substr(cut), tail);
        EXPECT_EQ(head + tail, "x\xb0\xb1\x82" "ab\xcd\xe1\xc9" "yz\x81\xdb") << "cut at " << cut;
    }
}

}  // namespace
}  // namespace zel
