// The caller's line for a terminal that speaks UTF-8 instead of the PC character set: the door's
// CP437 turned into UTF-8 on the way out, the caller's UTF-8 turned back into CP437 on the way
// in. Pure transformers over the sysop screen's table (platform/cp437.h); used by line_inbound.cpp and
// line/outbound.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

class Utf8ToCp437 {
public:
    // Passes the characters in `in` on to `out` as CP437 codes. ASCII stays as it is; a
    // character outside ASCII becomes its code from 128 up, or nothing where it has none (a
    // picture glyph of a control code is not taken for that control). Malformed sequences
    // (stray continuation bytes, overlong forms, surrogates, cut-off characters) are dropped.
    // A character may be split anywhere across calls.
    void Take(std::string_view in, std::string& out);

private:
    void Lead(std::uint8_t byte, std::string& out);

    char32_t partial = 0;
    char32_t least = 0;  // the smallest value the sequence under way may have
    int remaining = 0;   // continuation bytes still to come
};

// How much of the UTF-8 `bytes`, at most `most`, ends where a character ends: a cut before a
// continuation byte (10xxxxxx) would split a character, so the cut moves back to its first byte.
// 0 when the first character alone is longer than `most`. What goes to the caller in pieces is
// cut here, so that a terminal or host that decodes each piece on its own never gets half a
// character.
std::size_t WholeCharactersWithin(std::string_view bytes, std::size_t most);

// The door's bytes as a UTF-8 terminal must get them: codes below 128 as they are (ANSI
// sequences and controls included), codes from 128 up as the glyphs the PC shows.
std::string Cp437ToUtf8(std::string_view doorBytes);

}  // namespace zel
