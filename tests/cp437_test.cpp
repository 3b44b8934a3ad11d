// The code page 437 table: the glyphs the sysop sees for the codes the door's screens use most
// (shades, box pieces, blocks, the PC's control-code pictures), the way back from a typed
// character to its code, and the ASCII stand-ins.
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

namespace zel {
namespace {

struct GlyphRow {
    int code;
    char32_t glyph;
};

TEST(Cp437, KeyCodesShowThePcGlyphs) {
    const GlyphRow rows[] = {
        {0, U' '},    {1, U'☺'},    {2, U'☻'},    {7, U'•'},    {13, U'♪'},   {31, U'▼'},
        {32, U' '},   {65, U'A'},   {126, U'~'},  {127, U'⌂'},  {128, U'Ç'},  {154, U'Ü'},
        {176, U'░'},  {177, U'▒'},  {178, U'▓'},  {179, U'│'},  {180, U'┤'},  {185, U'╣'},
        {186, U'║'},  {187, U'╗'},  {188, U'╝'},  {191, U'┐'},  {196, U'─'},  {197, U'┼'},
        {200, U'╚'},  {201, U'╔'},  {202, U'╩'},  {203, U'╦'},  {204, U'╠'},  {205, U'═'},
        {206, U'╬'},  {217, U'┘'},  {218, U'┌'},  {219, U'█'},  {220, U'▄'},  {223, U'▀'},
        {224, U'α'},  {225, U'ß'},  {227, U'π'},  {236, U'∞'},  {248, U'°'},  {253, U'²'},
        {254, U'■'},  {255, U'\u00A0'},
    };
    for (const GlyphRow& row : rows) {
        EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(row.code)), row.glyph) << "code " << row.code;
    }
}

TEST(Cp437, EveryCodeButZeroHasItsOwnGlyph) {
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
        EXPECT_FALSE(glyph < 32 || (glyph >= 127 && glyph < 160)) << "code " << code << " is a control";
    }
}

TEST(Cp437, TypedCharactersMapBackToTheirCode) {
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_EQ(UnicodeToCp437(glyph), std::optional<std::uint8_t>(code)) << "code " << code;
    }
    EXPECT_EQ(UnicodeToCp437(U' '), std::optional<std::uint8_t>(32));
    EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
    EXPECT_EQ(UnicodeToCp437(U'あ'), std::nullopt);
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int code = 0; code < 256; ++code) {
        const char ascii = Cp437ToAscii(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(ascii >= 32 && ascii < 127) << "code " << code;
    }
    EXPECT_EQ(Cp437ToAscii('A'), 'A');
    EXPECT_EQ(Cp437ToAscii(186), '|');
    EXPECT_EQ(Cp437ToAscii(205), '-');
    EXPECT_EQ(Cp437ToAscii(201), '+');
    EXPECT_EQ(Cp437ToAscii(219), '#');
}

}  // namespace
}  // namespace zel
