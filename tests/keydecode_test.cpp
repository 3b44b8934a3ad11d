// Decoding of what the sysop's terminal delivers into BIOS keys: ordinary keys, the ESC key,
// Alt combinations (ESC and a key together), function and cursor keys, and characters outside
// ASCII. Each row is one burst of input followed by a pause.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/keydecode.h"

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

// Each byte of `bytes` as one character, as curses hands over a sequence it does not know.
std::vector<TermInput> Bytes(std::string_view bytes) {
    std::vector<TermInput> inputs;
    for (char c : bytes) inputs.push_back(C(static_cast<unsigned char>(c)));
    return inputs;
}

// Terminals whose keys differ from their terminfo entry (tmux, rxvt, the Linux console, a VT
// entry on a modern emulator): their sequences still give the PC keys, and a sequence that names
// no key is dropped whole, never typed as text.
TEST(KeyDecode, SequencesCursesDidNotRecogniseGiveTheirKeys) {
    const std::vector<Row> rows = {
        {"VT editing keys", Bytes("\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~"),
         {Ext(71), Ext(82), Ext(83), Ext(79), Ext(73), Ext(81)}},
        {"rxvt home and end", Bytes("\x1b[7~\x1b[8~"), {Ext(71), Ext(79)}},
        {"VT function keys", Bytes("\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~"),
         {Ext(59), Ext(63), Ext(64), Ext(68), Ext(133), Ext(134)}},
        {"cursor keys, normal and application mode",
         Bytes("\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1bOA\x1bOD\x1bOH\x1bOF"),
         {Ext(72), Ext(80), Ext(77), Ext(75), Ext(71), Ext(79), Ext(72), Ext(75), Ext(71), Ext(79)}},
        {"F1 to F4 of the SS3 kind", Bytes("\x1bOP\x1bOQ\x1bOR\x1bOS"),
         {Ext(59), Ext(60), Ext(61), Ext(62)}},
        {"Linux console F1 to F5", Bytes("\x1b[[A\x1b[[C\x1b[[E"), {Ext(59), Ext(61), Ext(63)}},
        {"shift-tab", Bytes("\x1b[Z"), {Ext(15)}},
        {"alt modifier", Bytes("\x1b[1;3A\x1b[3;3~\x1b[1;3P"), {Alt(152), Alt(163), Alt(104)}},
        {"shift and ctrl give the plain key", Bytes("\x1b[1;2A\x1b[1;5C\x1b[5;5~\x1b[3^"),
         {Ext(72), Ext(77), Ext(73), Ext(83)}},
        {"application keypad", Bytes("\x1bOq\x1bOp\x1bOk\x1bOM"),
         {Ascii('1'), Ascii('0'), Ascii('+'), Ascii(13)}},
        {"unknown sequences are dropped whole", Bytes("\x1b[99~a\x1b[200~b\x1b[1;2Jc\x1bO3zd"),
         {Ascii('a'), Ascii('b'), Ascii('c'), Ascii('d')}},
        {"a long sequence is dropped", Bytes("\x1b[" + std::string(300, '1') + "~x"), {Ascii('x')}},
        {"a control byte ends a sequence and counts", Bytes("\x1b[1\rx"), {Ascii(13), Ascii('x')}},
        {"ESC inside a sequence starts afresh", Bytes("\x1b[1\x1bh"), {Alt(35)}},
        {"alt-[ and alt-O alone", Bytes("\x1b["), {Alt(26)}},
        {"alt-O alone", Bytes("\x1bO"), {Alt(24)}},
        {"unfinished sequence at a pause is dropped", Bytes("\x1b[12"), {}},
        {"hot keys between sequences", Bytes("\x1b[1~\x1br\x1b[4~"), {Ext(71), Alt(19), Ext(79)}},
        {"named key inside a sequence", {C(kEsc), C('['), K(NamedKey::Up)}, {Ext(72)}},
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
