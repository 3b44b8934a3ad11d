// The PC character set (code page 437) against Unicode: the glyph each of the 256 codes shows on
// the sysop's terminal, the code a typed character stands for, and a plain-ASCII stand-in for
// terminals that cannot show the glyphs. Pure tables; the painter and the keyboard use them.
#pragma once

#include <cstdint>
#include <optional>

namespace zel {

// The glyph of a code as the PC shows it: 0 is a blank, 1-31 and 127 the PC's picture glyphs.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code whose glyph is `ch`; none when code page 437 has no such character. A blank gives 32.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// A printable ASCII character that resembles the glyph of `code`, for a non-Unicode terminal.
char Cp437ToAscii(std::uint8_t code);

}  // namespace zel
