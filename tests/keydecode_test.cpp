// Decoding of what the sysop's terminal delivers into BIOS keys: ordinary keys, the ESC key,
// Alt combinations (ESC and a key together), function and cursor keys, and characters outside
// ASCII. Each row is one burst of input followed by a pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/keydecode.h"

namespace zel {
namespace {

TermInput C(char32_t c) { return TermInput::Char(c); }
TermInput K(NamedKey k) { return TermInput::Key(k); }
BiosKey Ascii(std::uint8_t a) { return BiosKey{a, 0, false}; }
BiosKey Ext(std::uint8_t scan) { return BiosKey{0, scan, false}; }
BiosKey Alt(std::uint8_t scan) { return BiosKey{0, scan, true}; }
constexpr char32_t kEsc = 27;

struct Row {
    std::string name;
    std::vector<TermInput> input;
    std::vector<BiosKey> keys;
};

std::string Show(const std::vector<BiosKey>& keys) {
    std::string text;
    for (const BiosKey& k : keys) {
        text += "{" + std::to_string(k.ascii) + "," + std::to_string(k.scan) + (k.alt ? ",alt} " : "} ");
    }
    return text;
}

TEST(KeyDecode, BurstsGiveTheirBiosKeys) {
    const std::vector<Row> rows = {
        {"letter", {C('a')}, {Ascii('a')}},
        {"capital and digit", {C('Q'), C('7')}, {Ascii('Q'), Ascii('7')}},
        {"enter is CR", {C(13)}, {Ascii(13)}},
        {"keypad enter is CR", {K(NamedKey::Enter)}, {Ascii(13)}},
        {"DEL from the backspace key is BS", {C(127)}, {Ascii(8)}},
        {"ctrl-H is BS", {C(8)}, {Ascii(8)}},
        {"curses backspace is BS", {K(NamedKey::Backspace)}, {Ascii(8)}},
        {"ctrl-C is a key", {C(3)}, {Ascii(3)}},
        {"lone ESC", {C(kEsc)}, {Ascii(27)}},
        {"two ESCs", {C(kEsc), C(kEsc)}, {Ascii(27), Ascii(27)}},
        {"alt-h", {C(kEsc), C('h')}, {Alt(35)}},
        {"alt-H with shift", {C(kEsc), C('H')}, {Alt(35)}},
        {"alt-r alt-x alt-j alt-c", {C(kEsc), C('r'), C(kEsc), C('x'), C(kEsc), C('j'), C(kEsc), C('c')},
         {Alt(19), Alt(45), Alt(36), Alt(46)}},
        {"alt-q alt-z alt-m alt-a", {C(kEsc), C('q'), C(kEsc), C('z'), C(kEsc), C('m'), C(kEsc), C('a')},
         {Alt(16), Alt(44), Alt(50), Alt(30)}},
        {"alt-minus alt-equals", {C(kEsc), C('-'), C(kEsc), C('=')}, {Alt(130), Alt(131)}},
        {"alt digits", {C(kEsc), C('1'), C(kEsc), C('9'), C(kEsc), C('0')},
         {Alt(120), Alt(128), Alt(129)}},
        {"alt-enter", {C(kEsc), C(13)}, {Alt(28)}},
        {"alt with a key the PC lacks is still alt", {C(kEsc), C('!')}, {Alt(0)}},
        {"ESC ESC h is ESC then alt-h", {C(kEsc), C(kEsc), C('h')}, {Ascii(27), Alt(35)}},
        {"letter after alt-h is plain", {C(kEsc), C('h'), C('h')}, {Alt(35), Ascii('h')}},
        {"function keys", {K(NamedKey::F1), K(NamedKey::F10), K(NamedKey::F12)},
         {Ext(59), Ext(68), Ext(134)}},
        {"cursor keys",
         {K(NamedKey::Home), K(NamedKey::Up), K(NamedKey::PageUp), K(NamedKey::Left),
          K(NamedKey::Right), K(NamedKey::End), K(NamedKey::Down), K(NamedKey::PageDown),
          K(NamedKey::Insert), K(NamedKey::Delete)},
         {Ext(71), Ext(72), Ext(73), Ext(75), Ext(77), Ext(79), Ext(80), Ext(81), Ext(82), Ext(83)}},
        {"alt-up and alt-F1", {C(kEsc), K(NamedKey::Up), C(kEsc), K(NamedKey::F1)},
         {Alt(152), Alt(104)}},
        {"shift-tab", {K(NamedKey::BackTab)}, {Ext(15)}},
        {"latin letter becomes its code", {C(U'é'), C(U'Ä')}, {Ascii(130), Ascii(142)}},
        {"box piece becomes its code", {C(U'═'), C(U'█')}, {Ascii(205), Ascii(219)}},
        {"character without a code is dropped", {C(U'€'), C('x')}, {Ascii('x')}},
        {"nothing", {}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Show(DecodeBurst(row.input)), Show(row.keys)) << row.name;
    }
}

TEST(KeyDecode, EscapeWaitsForWhatFollows) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.Feed(C(kEsc)), std::nullopt);
    EXPECT_TRUE(decoder.EscapePending());
    EXPECT_EQ(decoder.Feed(C('x')), std::optional<BiosKey>(Alt(45)));
    EXPECT_FALSE(decoder.EscapePending());
    EXPECT_EQ(decoder.InputPaused(), std::nullopt);

    EXPECT_EQ(decoder.Feed(C(kEsc)), std::nullopt);
    EXPECT_EQ(decoder.InputPaused(), std::optional<BiosKey>(Ascii(27)));
    EXPECT_EQ(decoder.Feed(C('x')), std::optional<BiosKey>(Ascii('x')));
}

}  // namespace
}  // namespace zel
