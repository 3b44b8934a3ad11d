// UTF-8 for the caller's line: the door's CP437 out as UTF-8 (controls and ANSI sequences left
// alone), the caller's UTF-8 in as CP437 where the character has a code, and malformed input
// dropped without taking the next character along, whole and cut anywhere.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/cp437.h"
#include "platform/linux/line_utf8.h"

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

}  // namespace
}  // namespace zel
