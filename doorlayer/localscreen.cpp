// The local screen interpreter's state machine and its actions. Calls only TextScreen: a run of
// text at a time within a row, the scroll and fill operations for areas and line feeds, the
// hardware cursor once per text. Every number that comes with the bytes is limited before a
// cell is touched.
#include "doorlayer/localscreen.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kCols = TextScreen::kCols;

constexpr std::uint8_t kAvatarLeadIn = 22;
constexpr std::uint8_t kAvatarRepeat = 25;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kFormFeed = 12;

// What the two fast paths need to know of a byte, found with one look into a table: whether
// the normal state simply draws it (above 13, none of the three lead-ins), whether it ends an
// escape sequence (every other byte joins the sequence), whether it is a decimal digit or the
// separator of parameters.
constexpr std::uint8_t kDrawn = 1;
constexpr std::uint8_t kFinal = 2;
constexpr std::uint8_t kDigit = 4;
constexpr std::uint8_t kSeparator = 8;

constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (int ch = 14; ch < 256; ++ch) {
        if (ch != kAvatarLeadIn && ch != kAvatarRepeat && ch != kEscape) kinds[ch] |= kDrawn;
    }
    for (unsigned char ch : {'m', 'H', 'f', 'A', 'B', 'C', 'D', 's', 'u', 'J', 'K'}) {
        kinds[ch] |= kFinal;
    }
    for (int ch = '0'; ch <= '9'; ++ch) kinds[ch] |= kDigit;
    kinds[';'] |= kSeparator;
    return kinds;
}();

// ANSI colour order to PC colour numbers.
constexpr std::array<std::uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// What a colour number does to the remembered pair, held as one value with the foreground in
// the low byte and the background in the high one: pair := (pair & keep) | set. Looked up, not
// tested number by number: art changes colour with every few cells, and a chain of tests on
// numbers that change at random is guessed wrong most of the time.
struct ColourChange {
    std::uint16_t keep = 0xFFFF, set = 0;
    constexpr ColourChange() = default;
    constexpr ColourChange(std::uint8_t keepFg, std::uint8_t setFg, std::uint8_t keepBg,
                           std::uint8_t setBg)
        : keep(static_cast<std::uint16_t>(keepBg << 8 | keepFg)),
          set(static_cast<std::uint16_t>(setBg << 8 | setFg)) {}
    std::uint16_t Applied(std::uint16_t pair) const {
        return static_cast<std::uint16_t>((pair & keep) | set);
    }
    // This change, then `next`: (p & k1 | s1) & k2 | s2 = p & (k1 & k2) | (s1 & k2 | s2).
    ColourChange Then(const ColourChange& next) const {
        ColourChange both;
        both.keep = static_cast<std::uint16_t>(keep & next.keep);
        both.set = static_cast<std::uint16_t>((set & next.keep) | next.set);
        return both;
    }
};

// The last entry stands for every number from 48 on.
constexpr std::size_t kNoColourChange = 48;
constexpr std::array<ColourChange, kNoColourChange + 1> kColourChanges = [] {
    std::array<ColourChange, kNoColourChange + 1> changes{};  // numbers not listed change nothing
    changes[0] = {0, 7, 0, 0};        // reset: light grey on black
    changes[1] = {0xFF, 8, 0xFF, 0};  // bright
    changes[2] = {0x17, 0, 0xFF, 0};  // bright off
    changes[5] = {0xFF, 0, 0xFF, 8};  // blink
    changes[7] = {0, 0, 0, 7};        // reverse: black on light grey
    changes[8] = {0, 0, 0, 0};        // hidden: black on black
    for (int i = 0; i < 8; ++i) {
        changes[30 + i] = {0x18, kPcColour[i], 0xFF, 0};  // foreground, brightness kept
        changes[40 + i] = {0xFF, 0, 0, kPcColour[i]};     // background, blink dropped
    }
    return changes;
}();

// What the colour numbers of one sequence do to the pair, one after the other.
ColourChange FoldColours(const std::uint32_t* numbers, std::size_t count) {
    ColourChange change;
    for (std::size_t i = 0; i < count; ++i) {
        change = change.Then(kColourChanges[std::min<std::size_t>(numbers[i], kNoColourChange)]);
    }
    return change;
}

int Clamp(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// Plain decimal pieces: the digits and ";" from `pos` up to `end` read into `numbers`, with
// `pieces` of them so far, the latest one's number in `number` and `open` when the next byte
// begins a piece; returns where the first other byte stands. Digits and ";" are nearly every
// byte of the sequences that screens send, and which of the two comes next changes at random,
// so the loop has no test on it but its end.
inline std::size_t ReadPlainPieces(const std::uint8_t* text, std::size_t pos, std::size_t end,
                                   std::uint32_t* numbers, std::size_t& pieces, bool& open,
                                   std::uint32_t& number) {
    for (; pos < end; ++pos) {
        const std::uint8_t ch = text[pos];
        const std::uint8_t kind = kByteKinds[ch];
        if ((kind & (kDigit | kSeparator)) == 0) break;
        // A byte that begins a piece begins it from 0 (a piece of blanks so far holds 0 too);
        // a digit adds to the piece, a ";" leaves it and opens the next.
        const std::uint32_t base = open ? 0 : number;
        const std::uint32_t withDigit = base * 10 + (static_cast<std::uint32_t>(ch) - '0');
        const bool separator = (kind & kSeparator) != 0;
        number = separator ? base : withDigit;
        pieces += static_cast<std::size_t>(open);
        numbers[pieces - 1] = number;
        open = separator;
    }
    return pos;
}

}  // namespace

std::int32_t ParseNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    // Unsigned arithmetic wraps as the 32-bit sum is meant to.
    std::uint32_t value = 0;
    if (pos < text.size() && text[pos] == '&') {
        for (pos += 2; pos < text.size(); ++pos) {
            int digit = static_cast<std::uint8_t>(text[pos]) - 0x30;
            if (digit > 9) digit = (digit & 0x1F) - 7;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(value);
    }
    const bool negative = pos < text.size() && text[pos] == '-';
    if (negative) ++pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

void SequenceParameters::Start() {
    bytes = 0;
    count = 0;
    pieceOpen = false;
    phase = Phase::Ended;
    hexCount = 0;
}

// Defined before their callers and inline, so that the loop over a sequence's bytes keeps its
// state in registers.
inline void SequenceParameters::TakeInLatest(std::uint8_t ch) {
    // ParseNumber's steps for the latest piece: blanks, then "&" and one byte more, "-", digits.
    std::uint32_t& number = numbers[count - 1];
    const bool digit = (kByteKinds[ch] & kDigit) != 0;
    switch (phase) {
    case Phase::Blanks:
        if (ch == ' ') return;
        if (ch == '&') {
            phase = Phase::HexLeadIn;
        } else if (ch == '-') {
            negative = true;
            phase = Phase::Decimal;
        } else if (digit) {
            number = ch - '0';
            phase = Phase::Decimal;
        } else {
            phase = Phase::Ended;
        }
        return;
    case Phase::Decimal:
        if (digit) {
            // Kept with its sign from the start: -(n * 10 + d) is -n * 10 - d in wrapping
            // arithmetic, as ParseNumber's negation of the whole is.
            const auto value = static_cast<std::uint32_t>(ch - '0');
            number = number * 10 + (negative ? 0u - value : value);
            return;
        }
        phase = Phase::Ended;
        return;
    case Phase::HexLeadIn:
        // The byte after "&" (normally "H") is passed over; every later one is a digit.
        hexPieces[hexCount++] = static_cast<std::uint16_t>(count - 1);
        phase = Phase::Ended;
        return;
    case Phase::Ended:
        return;
    }
}

inline void SequenceParameters::Take(std::uint8_t ch) {
    if (bytes >= kMaxBytes) return;
    if (bytes++ == 0) {
        pieceOpen = true;  // the first byte is no parameter; the first piece begins after it
        return;
    }
    if (hexCount > 0) {
        // As ParseNumber reads a hexadecimal number: every byte a digit, letters folded.
        int digit = ch - 0x30;
        if (digit > 9) digit = (digit & 0x1F) - 7;
        for (std::size_t i = 0; i < hexCount; ++i) {
            std::uint32_t& number = numbers[hexPieces[i]];
            number = number * 16 + static_cast<std::uint32_t>(digit);
        }
    }
    if (pieceOpen) {
        numbers[count++] = 0;
        phase = Phase::Blanks;
        negative = false;
        pieceOpen = false;
    }
    TakeInLatest(ch);
    if (ch == ';') pieceOpen = true;
}

void SequenceParameters::Feed(std::uint8_t ch) { Take(ch); }

std::size_t SequenceParameters::FeedUntilFinal(const std::uint8_t* text, std::size_t pos,
                                               std::size_t size) {
    if (bytes == 0 && pos < size && (kByteKinds[text[pos]] & kFinal) == 0) {
        bytes = 1;  // the "[": no parameter, the first piece begins after it
        pieceOpen = true;
        ++pos;
    }
    while (pos < size) {
        // While the latest piece is a plain decimal one (no sign, no "&", no hexadecimal piece
        // open), digits and ";" are taken with the state in locals; the steps are Take's.
        const bool plain = bytes > 0 && hexCount == 0 && !negative &&
                           phase != Phase::HexLeadIn && (pieceOpen || phase != Phase::Ended);
        if (plain) {
            const std::size_t end = std::min(size, pos + (kMaxBytes - bytes));
            const std::size_t start = pos;
            std::size_t pieces = count;
            bool open = pieceOpen;
            std::uint32_t number = pieces > 0 ? numbers[pieces - 1] : 0;
            pos = ReadPlainPieces(text, pos, end, numbers.data(), pieces, open, number);
            if (pos > start) {
                bytes += pos - start;
                count = pieces;
                pieceOpen = open;
                phase = open ? Phase::Ended : Phase::Decimal;
            }
        }
        if (pos == size || (kByteKinds[text[pos]] & kFinal) != 0) break;
        Take(text[pos++]);
    }
    return pos;
}

void LocalScreen::ShowLocal(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Text and ANSI sequences take turns through the two fast paths; an ESC goes straight
        // on into its sequence, without a round through the dispatch below.
        if (state == State::Normal) {
            pos = DrawNormal(bytes, pos, size);
            if (pos == size) break;
            const std::uint8_t ch = bytes[pos++];
            if (ch != kEscape) {
                OnNormal(ch);
                continue;
            }
            state = State::Escape;
            sequence.Start();
        }
        if (state == State::Escape) {
            pos = ReadSequence(text, pos);
            if (pos == size) break;
            OnEscape(bytes[pos++]);
            continue;
        }
        const std::uint8_t ch = bytes[pos++];
        switch (state) {
        case State::AvatarCommand: OnAvatarCommand(ch); break;
        case State::AvatarAttribute: OnAvatarAttribute(ch); break;
        case State::AvatarRow: OnAvatarRow(ch); break;
        case State::AvatarColumn: OnAvatarColumn(ch); break;
        case State::ScrollUpParams:
        case State::ScrollDownParams:
        case State::ClearAreaParams:
        case State::FillAreaParams: OnAreaParameter(ch); break;
        case State::RepeatChar: OnRepeatChar(ch); break;
        case State::RepeatCount: OnRepeatCount(ch); break;
        case State::Normal:
        case State::Escape: break;  // taken above
        }
    }
    screen.SetCursor(row - 1, col - 1);
}

// The normal state's fast path. Everything here is done as the general path does it; what it
// cannot finish without more text (or does not know) it leaves to that path, where it stopped.
// The runs and the sequences are drawn inline here whatever the compiler guesses: a call for
// each of them, with the registers saved and restored, costs art about a tenth of its time.
std::size_t LocalScreen::DrawNormal(const std::uint8_t* bytes, std::size_t pos, std::size_t size) {
    while (pos < size) {
        // A run is looked for only where a drawn byte stands: a line end is mostly followed
        // by a sequence, not by text.
        if ((kByteKinds[bytes[pos]] & kDrawn) != 0) {
            pos = DrawPlainRun(bytes, pos, size);
            if (pos == size) break;
        }
        std::size_t next = pos + 1;
        switch (bytes[pos]) {
        case '\r':
            col = 1;
            // CR LF, as nearly every line ends, in one step.
            if (next < size && bytes[next] == '\n') {
                LineFeed();
                ++next;
            }
            break;
        case '\n': LineFeed(); break;
        case kEscape: next = ShortSequence(bytes, pos, size); break;
        case kAvatarLeadIn: next = AvatarCode(bytes, pos, size); break;
        case kAvatarRepeat:
            if (size - pos < 3 || bytes[pos + 1] <= 13) return pos;
            Repeat(bytes[pos + 1], bytes[pos + 2]);
            next = pos + 3;
            break;
        default: return pos;
        }
        if (next == pos) return pos;
        pos = next;
    }
    return pos;
}

// Where a run of text ends: at a byte that the normal state does not simply draw (one of 13
// or below, or one of the three lead-ins), for TextScreen::PutRunUntil.
struct EndsOfText {
    static bool At(std::uint8_t ch) { return (kByteKinds[ch] & kDrawn) == 0; }
#if defined(__SSE2__)
    static unsigned InBlock(__m128i b) {
        // Bytes above the last lead-in, as text and art are made of, are drawn: one compare
        // for a block of them.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(b, _mm_set1_epi8(kEscape + 1)), b)) ==
            0xFFFF) {
            return 0;
        }
        const __m128i aboveCodes = _mm_cmpeq_epi8(_mm_max_epu8(b, _mm_set1_epi8(14)), b);
        const __m128i leadIn = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(kAvatarLeadIn)),
                         _mm_cmpeq_epi8(b, _mm_set1_epi8(kAvatarRepeat))),
            _mm_cmpeq_epi8(b, _mm_set1_epi8(kEscape)));
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(leadIn, aboveCodes))) &
               0xFFFFu;
    }
#endif
};

// Text: the same steps as PutCell for characters above 13, the rest of a row at a time.
[[gnu::always_inline]] inline std::size_t LocalScreen::DrawPlainRun(const std::uint8_t* bytes,
                                                                    std::size_t pos,
                                                                    std::size_t size) {
    const auto attr = static_cast<std::uint8_t>(attribute);
    while (pos < size) {
        // The screen keeps the run within the row.
        const std::size_t piece = screen.PutRunUntil<EndsOfText>(row - 1, col - 1, bytes + pos,
                                                                 size - pos, size - pos, attr);
        if (piece == 0) break;
        col = static_cast<std::int16_t>(col + static_cast<int>(piece));
        pos += piece;
        if (col <= kCols) break;  // the run ended within the row
        col = 1;
        LineFeed();
    }
    return pos;
}

// "ESC [", digits and ";", a final: nearly every sequence that art sends. The parameters are
// read as FeedUntilFinal reads such bytes, into locals, and the final acts on them at once. A
// colour sequence the text holds with 16 bytes to spare after the "[" is first looked up among
// those seen before, by its bytes found with one compare of the block.
[[gnu::always_inline]] inline std::size_t LocalScreen::ShortSequence(const std::uint8_t* bytes,
                                                                     std::size_t pos,
                                                                     std::size_t size) {
    // Parameter bytes taken here; well within the bound on a sequence, so that all of them count.
    constexpr std::size_t kLongest = 32;
    std::size_t at = pos + 1;
    if (at == size || bytes[at] != '[') return pos;
    ++at;
#if defined(__SSE2__)
    SeenColours* seen = nullptr;
    __m128i key = _mm_setzero_si128();
    if (size - at >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i digit = _mm_cmpeq_epi8(
            _mm_min_epu8(_mm_sub_epi8(block, _mm_set1_epi8('0')), _mm_set1_epi8(9)),
            _mm_sub_epi8(block, _mm_set1_epi8('0')));
        const __m128i parameter = _mm_or_si128(digit, _mm_cmpeq_epi8(block, _mm_set1_epi8(';')));
        const auto length = static_cast<std::size_t>(
            __builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(parameter))));
        const unsigned separators =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(';')))) &
            ((1u << length) - 1);
        if (length - 1 < 3 && separators == 0 && bytes[at + length] == 'm') {
            // One number of up to three digits, as most colour changes are: its change at once.
            const auto number = static_cast<std::size_t>(ShortNumber(bytes + at, length));
            SetColourPair(
                kColourChanges[std::min(number, kNoColourChange)].Applied(ColourPair()));
            return at + length + 1;
        }
        if (length < 16 && bytes[at + length] == 'm') {
            // The parameters and the final, the rest of the block zeros.
            alignas(16) static constexpr std::uint8_t kKeep[32] = {
                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            key = _mm_and_si128(
                block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 15 - length)));
            const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(key));
            const auto high =
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(key, key)));
            constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
            seen = &seenColours[static_cast<std::size_t>(((low ^ (high * kMix)) * kMix) >> 56) %
                                kSeenSlots];
            const __m128i stored =
                _mm_load_si128(reinterpret_cast<const __m128i*>(seen->bytes.data()));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(stored, key)) == 0xFFFF) {
                ColourChange change;
                change.keep = seen->keep;
                change.set = seen->set;
                SetColourPair(change.Applied(ColourPair()));
                return at + length + 1;
            }
        } else if (length < 16 && (kByteKinds[bytes[at + length]] & kFinal) != 0) {
            // Cursor sequences: at most one ";" and pieces of at most three digits, read
            // from the block without a test per byte.
            const auto split =
                static_cast<std::size_t>(separators == 0 ? length : __builtin_ctz(separators));
            if ((separators & (separators - 1)) == 0 && split <= 3 && length - split <= 4) {
                const std::size_t secondDigits = separators == 0 ? 0 : length - split - 1;
                ActOnFinal(bytes[at + length], ShortNumber(bytes + at, split),
                           ShortNumber(bytes + at + split + 1, secondDigits),
                           secondDigits > 0);
                return at + length + 1;
            }
        }
    }
#endif
    const std::size_t end = std::min(size, at + kLongest);
    std::array<std::uint32_t, kLongest + 1> numbers;  // a piece's number is stored as it opens
    std::size_t pieces = 0;
    bool open = true;
    std::uint32_t number = 0;
    at = ReadPlainPieces(bytes, at, end, numbers.data(), pieces, open, number);
    if (at == size || (kByteKinds[bytes[at]] & kFinal) == 0) return pos;
    if (bytes[at] != 'm') {
        // A second piece that is empty or absent reads 0.
        ActOnFinal(bytes[at], pieces > 0 ? static_cast<std::int32_t>(numbers[0]) : 0,
                   pieces > 1 ? static_cast<std::int32_t>(numbers[1]) : 0, pieces > 1);
        return at + 1;
    }
    const ColourChange change = FoldColours(numbers.data(), pieces);
#if defined(__SSE2__)
    if (seen != nullptr) {
        _mm_store_si128(reinterpret_cast<__m128i*>(seen->bytes.data()), key);
        seen->keep = change.keep;
        seen->set = change.set;
    }
#endif
    SetColourPair(change.Applied(ColourPair()));
    return at + 1;
}

// The number of the first `count` (at most three) decimal digits from `digits` on; the three
// bytes from there may be read whatever `count` is.
inline std::int32_t LocalScreen::ShortNumber(const std::uint8_t* digits, std::size_t count) {
    const std::int32_t one = digits[0] - '0';
    const std::int32_t two = one * 10 + (digits[1] - '0');
    const std::int32_t three = two * 10 + (digits[2] - '0');
    const std::int32_t values[4] = {0, one, two, three};
    return values[count];
}

// Every final but the colours', over the sequence's first two numbers.
inline void LocalScreen::ActOnFinal(std::uint8_t final, std::int32_t first, std::int32_t second,
                                    bool twoPieces) {
    switch (final) {
    case 'H':
    case 'f':
        // An empty column piece reads 0, which places the cursor in column 1 as no piece does.
        SetCursorPosition(first, twoPieces ? second : 1);
        break;
    case 'A': CursorUp(first); break;
    case 'B': CursorDown(first); break;
    case 'C': CursorRight(first); break;
    case 'D': CursorLeft(first); break;
    case 's': SaveCursor(); break;
    case 'u': RestoreCursor(); break;
    case 'J': ClearWindow(); break;
    default: ClearToEndOfLine(); break;  // 'K', the last final
    }
}

// The AVATAR codes without area parameters, when the text holds all their bytes.
inline std::size_t LocalScreen::AvatarCode(const std::uint8_t* bytes, std::size_t pos,
                                           std::size_t size) {
    const std::size_t left = size - pos;
    if (left < 2) return pos;
    switch (bytes[pos + 1]) {
    case 1:
        if (left < 3) return pos;
        attribute = bytes[pos + 2];
        return pos + 3;
    case 8:
        if (left < 4) return pos;
        row = static_cast<std::int16_t>(std::clamp(bytes[pos + 2] & 0x7F, 1, kRows));
        col = static_cast<std::int16_t>(std::clamp(bytes[pos + 3] & 0x7F, 1, kCols));
        return pos + 4;
    default: return ActOnOneByteAvatarCode(bytes[pos + 1]) ? pos + 2 : pos;
    }
}

// The AVATAR codes that take no bytes after their own; false for every other byte.
inline bool LocalScreen::ActOnOneByteAvatarCode(std::uint8_t code) {
    switch (code) {
    case 2: attribute |= 0x80; return true;
    case 3: CursorUp(1); return true;
    case 4: CursorDown(1); return true;
    case 5: CursorLeft(1); return true;
    case 6: CursorRight(1); return true;
    case 7: ClearToEndOfLine(); return true;
    case 14: DeleteCharacter(); return true;
    default: return false;
    }
}

// The fast path for an open sequence: its bytes up to the next final letter.
std::size_t LocalScreen::ReadSequence(std::string_view text, std::size_t pos) {
    return sequence.FeedUntilFinal(reinterpret_cast<const std::uint8_t*>(text.data()), pos,
                                   text.size());
}

void LocalScreen::OnNormal(std::uint8_t ch) {
    switch (ch) {
    case kAvatarLeadIn: state = State::AvatarCommand; break;
    case kEscape:
        state = State::Escape;
        sequence.Start();
        break;
    case kFormFeed: ClearWindow(); break;
    case kAvatarRepeat: state = State::RepeatChar; break;
    default: PutCell(ch); break;
    }
}

void LocalScreen::OnEscape(std::uint8_t ch) {
    switch (ch) {
    case 'm': SetColours(sequence.Numbers(), sequence.Count()); break;
    case 'H':
    case 'f':
        SetCursorPosition(sequence.Number(0), sequence.HasSeparator() ? sequence.Number(1) : 1);
        break;
    case 'A': CursorUp(sequence.Number(0)); break;
    case 'B': CursorDown(sequence.Number(0)); break;
    case 'C': CursorRight(sequence.Number(0)); break;
    case 'D': CursorLeft(sequence.Number(0)); break;
    case 's': SaveCursor(); break;
    case 'u': RestoreCursor(); break;
    case 'J': ClearWindow(); break;
    case 'K': ClearToEndOfLine(); break;
    default:
        // Not a final: the sequence stays open.
        sequence.Feed(ch);
        return;
    }
    state = State::Normal;
}

void LocalScreen::OnAvatarCommand(std::uint8_t ch) {
    state = State::Normal;
    switch (ch) {
    case 1: state = State::AvatarAttribute; break;
    case 8: state = State::AvatarRow; break;
    case 10: state = State::ScrollUpParams; break;
    case 11: state = State::ScrollDownParams; break;
    case 12: state = State::ClearAreaParams; break;
    case 13: state = State::FillAreaParams; break;
    default: ActOnOneByteAvatarCode(ch); break;  // any other byte is no command: ignored
    }
    paramCount = 0;
}

void LocalScreen::OnAvatarAttribute(std::uint8_t ch) {
    attribute = ch;
    state = State::Normal;
}

void LocalScreen::OnAvatarRow(std::uint8_t ch) {
    row = static_cast<std::int16_t>(std::clamp(ch & 0x7F, 1, kRows));
    state = State::AvatarColumn;
}

void LocalScreen::OnAvatarColumn(std::uint8_t ch) {
    col = static_cast<std::int16_t>(std::clamp(ch & 0x7F, 1, kCols));
    state = State::Normal;
}

void LocalScreen::OnAreaParameter(std::uint8_t ch) {
    params[paramCount++] = ch;
    const std::size_t needed = state == State::ClearAreaParams  ? 3
                               : state == State::FillAreaParams ? 4
                                                                : 5;
    if (paramCount < needed) return;
    switch (state) {
    case State::ScrollUpParams: ScrollArea(true); break;
    case State::ScrollDownParams: ScrollArea(false); break;
    case State::ClearAreaParams: ClearArea(); break;
    default: FillAreaCommand(); break;
    }
    state = State::Normal;
    paramCount = 0;
}

void LocalScreen::OnRepeatChar(std::uint8_t ch) {
    repeatChar = ch;
    state = State::RepeatCount;
}

void LocalScreen::OnRepeatCount(std::uint8_t ch) {
    if (repeatChar > 13) {
        Repeat(repeatChar, ch);
    } else {
        for (int i = 0; i < ch; ++i) PutCell(repeatChar);
    }
    state = State::Normal;
}

void LocalScreen::ClearWholeScreen() {
    screen.Clear(7);
    screen.SetCursor(0, 0);
    row = 1;
    col = 1;
}

void LocalScreen::PutCell(std::uint8_t ch) {
    const int rowBefore = row;
    if (ch > 13) {
        screen.Put(row - 1, col - 1, Cell{ch, static_cast<std::uint8_t>(attribute)});
        ++col;
    } else if (ch == 13) {
        col = 1;
    } else if (ch == 10) {
        ++row;
    } else if (ch == 8) {
        col = static_cast<std::int16_t>(std::max(col - 1, 1));
    }
    if (col > kCols) {
        ++row;
        col = 1;
    }
    // Only a move down past the window scrolls it: text that a sequence placed on a status
    // row writes over that row, and its line end or wrap then scrolls the window.
    const int lastRow = WindowLastRow();
    if (row > lastRow && row > rowBefore) {
        ScrollWindowUpOne(lastRow);
        row = static_cast<std::int16_t>(lastRow);
    }
}

inline void LocalScreen::LineFeed() {
    ++row;
    const int lastRow = WindowLastRow();
    if (row > lastRow) {
        ScrollWindowUpOne(lastRow);
        row = static_cast<std::int16_t>(lastRow);
    }
}

// ScrollUp(0, 0, kCols - 1, lastRow - 1, 1) for the window's own last row: a window of one row
// is cleared, as a scroll by as many lines as it holds.
inline void LocalScreen::ScrollWindowUpOne(int lastRow) {
    screen.ScrollRowsUpOne(0, lastRow - 1, static_cast<std::uint8_t>(attribute));
}

void LocalScreen::Repeat(std::uint8_t ch, int count) {
    const Cell cell{ch, static_cast<std::uint8_t>(attribute)};
    while (count > 0) {
        const int n = std::min(count, kCols - col + 1);
        screen.PutTimes(row - 1, col - 1, static_cast<std::size_t>(n), cell);
        col = static_cast<std::int16_t>(col + n);
        count -= n;
        if (col > kCols) {
            col = 1;
            LineFeed();
        }
    }
}

void LocalScreen::SetColours(const std::uint32_t* numbers, std::size_t count) {
    SetColourPair(FoldColours(numbers, count).Applied(ColourPair()));
}

void LocalScreen::SetColourPair(std::uint16_t pair) {
    sgrFg = static_cast<std::uint8_t>(pair & 0xFF);
    sgrBg = static_cast<std::uint8_t>(pair >> 8);
    attribute = static_cast<std::uint16_t>(sgrBg * 16 + sgrFg);
}

void LocalScreen::SetCursorPosition(std::int32_t newRow, std::int32_t newCol) {
    row = static_cast<std::int16_t>(Clamp(newRow, 1, kRows));
    col = static_cast<std::int16_t>(Clamp(newCol, 1, kCols));
}

// The moves count at least one; 64-bit sums keep a huge count from overflowing.
void LocalScreen::CursorUp(std::int32_t n) {
    row = static_cast<std::int16_t>(Clamp(std::int64_t{row} - std::max(n, 1), 1, kRows));
}

void LocalScreen::CursorDown(std::int32_t n) {
    row = static_cast<std::int16_t>(Clamp(std::int64_t{row} + std::max(n, 1), 1, kRows));
}

void LocalScreen::CursorRight(std::int32_t n) {
    col = static_cast<std::int16_t>(Clamp(std::int64_t{col} + std::max(n, 1), 1, kCols));
}

void LocalScreen::CursorLeft(std::int32_t n) {
    col = static_cast<std::int16_t>(Clamp(std::int64_t{col} - std::max(n, 1), 1, kCols));
}

void LocalScreen::SaveCursor() {
    savedRow = row;
    savedCol = col;
}

void LocalScreen::RestoreCursor() {
    if (savedRow <= 0) return;
    row = savedRow;
    col = savedCol;
}

void LocalScreen::ClearWindow() {
    ScrollUp(0, 0, kCols - 1, WindowLastRow() - 1, 0);
    row = 1;
    col = 1;
}

void LocalScreen::ClearToEndOfLine() { ScrollUp(col - 1, row - 1, kCols - 1, row - 1, 0); }

// Parameters: lines, upper row, left column, lower row, right column, all 1-based.
void LocalScreen::ScrollArea(bool up) {
    const int lines = params[0];
    const int upper = params[1] - 1;
    const int left = params[2] - 1;
    const int lower = params[3] - 1;
    const int right = params[4] - 1;
    if (up) {
        ScrollUp(left, upper, right, lower, lines);
    } else {
        ScrollDown(left, upper, right, lower, lines);
    }
}

// Parameters: attribute, rows, columns; the rectangle's top left corner is the cursor, and the
// attribute stays the current one.
void LocalScreen::ClearArea() {
    attribute = static_cast<std::uint16_t>(params[0]);
    ScrollUp(col - 1, row - 1, col + params[2] - 2, row + params[1] - 2, 0);
}

// Parameters: attribute, character, rows, columns; as ClearArea, then the character over the
// same rectangle, down to the window's last row at most.
void LocalScreen::FillAreaCommand() {
    attribute = static_cast<std::uint16_t>(params[0]);
    const int left = col - 1;
    const int upper = row - 1;
    const int right = col + params[3] - 2;
    const int lower = row + params[2] - 2;
    ScrollUp(left, upper, right, lower, 0);
    FillArea(left, upper, right, std::min(lower, WindowLastRow() - 1),
             static_cast<std::uint8_t>(params[1]));
}

// Shifts the rest of the cursor's row one column left through the read-cell call, each cell
// keeping its attribute; column 80 becomes a blank in the attribute last read. Nothing scrolls.
void LocalScreen::DeleteCharacter() {
    const int r = row - 1;
    std::uint8_t lastAttr = static_cast<std::uint8_t>(attribute);
    for (int k = col + 1; k <= kCols; ++k) {
        screen.SetCursor(r, k - 1);
        const Cell cell = screen.ReadCellAtCursor();
        lastAttr = cell.attr;
        screen.Put(r, k - 2, cell);
    }
    screen.Put(r, kCols - 1, Cell{' ', lastAttr});
}

void LocalScreen::ScrollUp(int left, int upper, int right, int lower, int lines) {
    Scroll(left, upper, right, lower, lines, true);
}

void LocalScreen::ScrollDown(int left, int upper, int right, int lower, int lines) {
    Scroll(left, upper, right, lower, lines, false);
}

void LocalScreen::Scroll(int left, int upper, int right, int lower, int lines, bool up) {
    // More lines than the rectangle holds clear it rather than scroll it.
    if (lower - upper < lines) lines = 0;
    // No scroll or clear reaches the status rows.
    lower = std::min(lower, WindowLastRow() - 1);
    // Numbers from AVATAR parameters may lie off the screen: keep the rectangle on it.
    upper = std::max(upper, 0);
    left = std::max(left, 0);
    right = std::min(right, kCols - 1);
    if (upper > lower || left > right) return;
    const auto fill = static_cast<std::uint8_t>(attribute);
    if (up) {
        screen.ScrollUp(lines, upper, left, lower, right, fill);
    } else {
        screen.ScrollDown(lines, upper, left, lower, right, fill);
    }
}

void LocalScreen::FillArea(int left, int upper, int right, int lower, std::uint8_t ch) {
    upper = std::max(upper, 0);
    left = std::max(left, 0);
    right = std::min(right, kCols - 1);
    lower = std::min(lower, kRows - 1);
    if (left > right) return;
    const auto attr = static_cast<std::uint8_t>(attribute);
    for (int r = upper; r <= lower; ++r) {
        screen.SetCursor(r, left);
        screen.WriteCharTimes(ch, attr, right - left + 1);
    }
}

int LocalScreen::WindowLastRow() const { return std::clamp(windowLastRow, 1, kRows); }

}  // namespace zel
