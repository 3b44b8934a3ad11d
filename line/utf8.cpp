// UTF-8 both ways for the caller's line. The decoder keeps the bytes of one character across
// reads; anything that is not a well-formed character is dropped without taking the byte after
// it along, so a broken sequence never costs the next key.
#include "line/utf8.h"

#include <algorithm>
#include <optional>

#include "platform/cp437.h"

namespace zel {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

constexpr std::size_t kLongestContinuation = 3;
bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

void AppendUtf8(char32_t ch, std::string& out) {
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        // Every glyph of the table lies in the Basic Multilingual Plane.
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

}  // namespace

void Utf8ToCp437::Lead(std::uint8_t byte, std::string& out) {
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        partial = byte & 0x1F;
        least = 0x80;
        remaining = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        partial = byte & 0x0F;
        least = 0x800;
        remaining = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        partial = byte & 0x07;
        least = 0x10000;
        remaining = 3;
    }
    // 0x80-0xC1 and 0xF5-0xFF never start a character: dropped.
}

void Utf8ToCp437::Take(std::string_view in, std::string& out) {
    for (const char ch : in) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (remaining == 0) {
            Lead(byte, out);
            continue;
        }
        if ((byte & 0xC0) != 0x80) {
            remaining = 0;  // cut off: the character is dropped, this byte starts afresh
            Lead(byte, out);
            continue;
        }
        partial = (partial << 6) | (byte & 0x3F);
        if (--remaining > 0) continue;
        if (partial < least || partial > kLastCodePoint || IsSurrogate(partial)) continue;
        const std::optional<std::uint8_t> code = UnicodeToCp437(partial);
        if (code && *code >= 0x80) out.push_back(static_cast<char>(*code));
    }
}

std::size_t WholeCharactersWithin(std::string_view bytes, std::size_t most) {
    const std::size_t end = std::min(most, bytes.size());
    // A character has at most three continuation bytes: a longer run is no UTF-8 of the
    // stage's, and the cut stays where it was asked for.
    for (std::size_t back = 0; back <= kLongestContinuation && back <= end; ++back) {
        const std::size_t cut = end - back;
        if (cut == 0 || cut == bytes.size()) return cut;
        if (!IsContinuation(static_cast<std::uint8_t>(bytes[cut]))) return cut;
    }
    return end;
}

std::string Cp437ToUtf8(std::string_view doorBytes) {
    std::string out;
    out.reserve(doorBytes.size() + doorBytes.size() / 2);
    for (const char ch : doorBytes) {
        const auto code = static_cast<std::uint8_t>(ch);
        if (code < 0x80) out.push_back(ch);
        else AppendUtf8(Cp437ToUnicode(code), out);
    }
    return out;
}

}  // namespace zel
