#include "platform/cp437.h"

#include <algorithm>
#include <array>

namespace zel {

namespace {

// Codes 1-31: the glyphs the PC's character generator draws for the control codes.
constexpr char16_t kLowGlyphs[] = u"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
// Codes 128-255: accented letters, box pieces, blocks, Greek and mathematics.
constexpr char16_t kHighGlyphs[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(std::size(kLowGlyphs) - 1 == 31);
static_assert(std::size(kHighGlyphs) - 1 == 128);

constexpr std::array<char32_t, 256> BuildTable() {
    std::array<char32_t, 256> table{};
    table[0] = U' ';
    for (int i = 1; i < 32; ++i) table[i] = kLowGlyphs[i - 1];
    for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
    table[127] = U'⌂';
    for (int i = 128; i < 256; ++i) table[i] = kHighGlyphs[i - 128];
    return table;
}

constexpr std::array<char32_t, 256> kTable = BuildTable();

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kTable[code]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
    if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
    // Code 0 shares the blank's glyph; the search starts at 1 so a blank stays 32.
    const auto found = std::find(kTable.begin() + 1, kTable.end(), ch);
    if (found == kTable.end()) return std::nullopt;
    return static_cast<std::uint8_t>(found - kTable.begin());
}

char Cp437ToAscii(std::uint8_t code) {
    if (code >= 32 && code < 127) return static_cast<char>(code);
    if (code == 0 || code == 255) return ' ';
    if (code == 179 || code == 186) return '|';
    if (code == 196 || code == 205) return '-';
    if (code >= 180 && code <= 218) return '+';
    if ((code >= 176 && code <= 178) || (code >= 219 && code <= 223) || code == 254) return '#';
    return '?';
}

}  // namespace zel
