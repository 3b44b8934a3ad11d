#include "platform/linux/keydecode.h"

#include "platform/linux/cp437.h"

namespace zel {

namespace {

constexpr std::uint8_t kEsc = 27;

// PC scan codes of the letter keys, a to z.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

BiosKey Plain(std::uint8_t ascii) { return BiosKey{ascii, 0, false}; }
BiosKey Extended(std::uint8_t scan) { return BiosKey{0, scan, false}; }
BiosKey Alt(std::uint8_t scan) { return BiosKey{0, scan, true}; }

// The PC scan code of a key pressed with Alt held; 0 when the PC keyboard has none, so that
// the key is still an Alt combination and taken away from the door by the hot-key handler.
std::uint8_t AltScanOfChar(char32_t c) {
    if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
    if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
    switch (c) {
        case '0': return 129;
        case '-': return 130;
        case '=': return 131;
        case '[': return 26;
        case ']': return 27;
        case ';': return 39;
        case '\'': return 40;
        case '`': return 41;
        case '\\': return 43;
        case ',': return 51;
        case '.': return 52;
        case '/': return 53;
        case 13: return 28;
        case 8:
        case 127: return 14;
        case 9: return 165;
        default: return 0;
    }
}

std::optional<BiosKey> CharKey(char32_t c) {
    if (c == 127 || c == 8) return Plain(8);  // the Backspace key sends either
    if (c < 128) return Plain(static_cast<std::uint8_t>(c));
    if (auto code = UnicodeToCp437(c)) return Plain(*code);
    return std::nullopt;
}

struct NamedScans {
    std::uint8_t plain;
    std::uint8_t alt;
};

NamedScans ScansOf(NamedKey key) {
    switch (key) {
        case NamedKey::F1: return {59, 104};
        case NamedKey::F2: return {60, 105};
        case NamedKey::F3: return {61, 106};
        case NamedKey::F4: return {62, 107};
        case NamedKey::F5: return {63, 108};
        case NamedKey::F6: return {64, 109};
        case NamedKey::F7: return {65, 110};
        case NamedKey::F8: return {66, 111};
        case NamedKey::F9: return {67, 112};
        case NamedKey::F10: return {68, 113};
        case NamedKey::F11: return {133, 139};
        case NamedKey::F12: return {134, 140};
        case NamedKey::Home: return {71, 151};
        case NamedKey::Up: return {72, 152};
        case NamedKey::PageUp: return {73, 153};
        case NamedKey::Left: return {75, 155};
        case NamedKey::Right: return {77, 157};
        case NamedKey::End: return {79, 159};
        case NamedKey::Down: return {80, 160};
        case NamedKey::PageDown: return {81, 161};
        case NamedKey::Insert: return {82, 162};
        case NamedKey::Delete: return {83, 163};
        case NamedKey::BackTab: return {15, 0};
        case NamedKey::Backspace: return {14, 14};
        case NamedKey::Enter: return {28, 28};
    }
    return {0, 0};
}

std::optional<BiosKey> NamedKeyOf(NamedKey key, bool alt) {
    const NamedScans scans = ScansOf(key);
    if (alt) return Alt(scans.alt);
    if (key == NamedKey::Backspace) return Plain(8);
    if (key == NamedKey::Enter) return Plain(13);
    return Extended(scans.plain);
}

}  // namespace

std::optional<BiosKey> KeyDecoder::Feed(TermInput input) {
    if (input.kind == TermInput::Kind::Named) {
        const bool alt = escapePending;
        escapePending = false;
        return NamedKeyOf(input.named, alt);
    }
    if (input.ch == kEsc) {
        // A second ESC: the first stood alone, the second may still lead an Alt combination.
        if (escapePending) return Plain(kEsc);
        escapePending = true;
        return std::nullopt;
    }
    if (escapePending) {
        escapePending = false;
        return Alt(AltScanOfChar(input.ch));
    }
    return CharKey(input.ch);
}

std::optional<BiosKey> KeyDecoder::InputPaused() {
    if (!escapePending) return std::nullopt;
    escapePending = false;
    return Plain(kEsc);
}

std::vector<BiosKey> DecodeBurst(std::span<const TermInput> inputs) {
    KeyDecoder decoder;
    std::vector<BiosKey> keys;
    for (const TermInput& input : inputs) {
        if (auto key = decoder.Feed(input)) keys.push_back(*key);
    }
    if (auto key = decoder.InputPaused()) keys.push_back(*key);
    return keys;
}

}  // namespace zel
