#include "platform/keydecode.h"

#include <string_view>

#include "platform/cp437.h"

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

// Longer parameter strings than any key sends are not kept; the sequence is still read to its
// end and then dropped.
constexpr std::size_t kMaxParams = 16;

// The numbers of a sequence's parameters ("1;3" gives 1 and 3); a missing one is `fallback`.
int ParamAt(std::string_view params, int index, int fallback) {
    for (int i = 0; i < index; ++i) {
        const auto semicolon = params.find(';');
        if (semicolon == std::string_view::npos) return fallback;
        params.remove_prefix(semicolon + 1);
    }
    int value = 0;
    bool any = false;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        any = true;
        if (value > 999) return fallback;
    }
    return any ? value : fallback;
}

// The xterm modifier parameter (1 + shift 1 + alt 2 + ctrl 4 ...): only Alt matters to the PC
// keys the door knows; shift and ctrl give the plain key.
bool AltInModifier(int modifier) { return modifier > 1 && ((modifier - 1) & 2) != 0; }

// The key a final letter names in ESC "[" or ESC "O" sequences.
std::optional<NamedKey> LetterKey(char32_t final) {
    switch (final) {
        case 'A': return NamedKey::Up;
        case 'B': return NamedKey::Down;
        case 'C': return NamedKey::Right;
        case 'D': return NamedKey::Left;
        case 'H': return NamedKey::Home;
        case 'F': return NamedKey::End;
        case 'P': return NamedKey::F1;
        case 'Q': return NamedKey::F2;
        case 'R': return NamedKey::F3;
        case 'S': return NamedKey::F4;
        case 'Z': return NamedKey::BackTab;
        default: return std::nullopt;
    }
}

// The key of ESC "[" n "~" (VT editing keys and function keys; rxvt ends them in $ ^ @ too).
std::optional<NamedKey> TildeKey(int number) {
    switch (number) {
        case 1:
        case 7: return NamedKey::Home;
        case 2: return NamedKey::Insert;
        case 3: return NamedKey::Delete;
        case 4:
        case 8: return NamedKey::End;
        case 5: return NamedKey::PageUp;
        case 6: return NamedKey::PageDown;
        case 11: return NamedKey::F1;
        case 12: return NamedKey::F2;
        case 13: return NamedKey::F3;
        case 14: return NamedKey::F4;
        case 15: return NamedKey::F5;
        case 17: return NamedKey::F6;
        case 18: return NamedKey::F7;
        case 19: return NamedKey::F8;
        case 20: return NamedKey::F9;
        case 21: return NamedKey::F10;
        case 23: return NamedKey::F11;
        case 24: return NamedKey::F12;
        default: return std::nullopt;
    }
}

// The application keypad's ESC "O" finals: the character its key stands for.
std::optional<char32_t> KeypadChar(char32_t final) {
    if (final >= 'p' && final <= 'y') return U'0' + (final - 'p');
    switch (final) {
        case 'j': return U'*';
        case 'k': return U'+';
        case 'm': return U'-';
        case 'n': return U'.';
        case 'o': return U'/';
        case 'X': return U'=';
        case 'M': return U'\r';
        default: return std::nullopt;
    }
}

std::optional<BiosKey> KeyOf(std::optional<NamedKey> key, bool alt) {
    if (!key) return std::nullopt;
    return NamedKeyOf(*key, alt);
}

}  // namespace

std::optional<BiosKey> KeyDecoder::Feed(TermInput input) {
    if (input.kind == TermInput::Kind::Named) {
        // A named key inside an unfinished sequence ends that sequence unread.
        const bool alt = state == State::Escape;
        state = State::Ground;
        return NamedKeyOf(input.named, alt);
    }
    switch (state) {
        case State::Ground:
            if (input.ch == kEsc) {
                state = State::Escape;
                return std::nullopt;
            }
            return CharKey(input.ch);
        case State::Escape:
            // A second ESC: the first stood alone, the second may still lead an Alt combination.
            if (input.ch == kEsc) return Plain(kEsc);
            if (input.ch == '[' || input.ch == 'O') {
                state = input.ch == '[' ? State::Csi : State::Ss3;
                params.clear();
                return std::nullopt;
            }
            state = State::Ground;
            return Alt(AltScanOfChar(input.ch));
        case State::Csi:
        case State::Ss3:
        case State::LinuxFunction:
            return FeedSequence(input.ch);
    }
    return std::nullopt;
}

std::optional<BiosKey> KeyDecoder::FeedSequence(char32_t c) {
    if (c < 0x20 || c > 0x7E) {
        // Not part of any key sequence: the sequence so far is dropped and `c` read afresh.
        state = State::Ground;
        return Feed(TermInput::Char(c));
    }
    const State was = state;
    if (was == State::LinuxFunction) {
        // The Linux console's ESC "[" "[" A to E are F1 to F5.
        state = State::Ground;
        if (c >= 'A' && c <= 'E') {
            return NamedKeyOf(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (c - 'A')),
                              false);
        }
        return std::nullopt;
    }
    if (was == State::Csi && c == '[' && params.empty()) {
        state = State::LinuxFunction;
        return std::nullopt;
    }
    // Parameter and intermediate bytes; rxvt's $ ends a modified editing key.
    if (c < 0x40 && !(was == State::Csi && c == '$')) {
        if (params.size() < kMaxParams) params.push_back(static_cast<char>(c));
        return std::nullopt;
    }
    state = State::Ground;
    if (params.size() >= kMaxParams) return std::nullopt;
    if (was == State::Ss3) {
        // ESC "O" may carry the modifier alone before the final (ESC "O" "3" "P").
        const bool alt = AltInModifier(ParamAt(params, 0, 1));
        if (auto key = LetterKey(c)) return NamedKeyOf(*key, alt);
        if (auto ch = KeypadChar(c)) return alt ? Alt(AltScanOfChar(*ch)) : CharKey(*ch);
        return std::nullopt;
    }
    const bool alt = AltInModifier(ParamAt(params, 1, 1));
    if (c == '~' || c == '^' || c == '@' || c == '$') return KeyOf(TildeKey(ParamAt(params, 0, 0)), alt);
    return KeyOf(LetterKey(c), alt);
}

std::optional<BiosKey> KeyDecoder::InputPaused() {
    const State was = state;
    state = State::Ground;
    switch (was) {
        case State::Escape: return Plain(kEsc);
        // ESC "[" or ESC "O" and nothing after it is Alt with that key, as any ESC and a key.
        case State::Csi:
            if (params.empty()) return Alt(AltScanOfChar('['));
            return std::nullopt;
        case State::Ss3:
            if (params.empty()) return Alt(AltScanOfChar('O'));
            return std::nullopt;
        case State::LinuxFunction:
        case State::Ground: return std::nullopt;
    }
    return std::nullopt;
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
