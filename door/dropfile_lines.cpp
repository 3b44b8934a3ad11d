// The line cursor of the line-oriented drop-file readers: lines end in CR LF or a lone LF,
// the text ends at a DOS end-of-file mark (Ctrl-Z) when one is present. Also the checks of the
// port, the speed and the minutes that every kind shares.
#include <algorithm>
#include <cstdint>
#include <string>

#include "door/dropfile_readers.h"
#include "door/textnumbers.h"
#include "shared/setupfile.h"

namespace zel {

namespace {

constexpr char kEndOfFileMark = '\x1a';
constexpr std::int64_t kMostPort = 255;
constexpr std::int64_t kMostSpeed = 2147483647;
constexpr std::int64_t kMostMinutes = 32767;
constexpr std::int64_t kLeastMinutes = -32768;
constexpr std::int64_t kMostNode = 65535;
// Beyond every limit above, so that a long run of digits stops growing.
constexpr std::int64_t kSaturated = std::int64_t{1} << 40;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// The digits from `pos` on as one number, saturating; `pos` is left after them.
std::int64_t DigitsFrom(std::string_view text, std::size_t& pos) {
    std::int64_t value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        value = std::min(value * 10 + (text[pos] - '0'), kSaturated);
    }
    return value;
}

}  // namespace

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool IsPort(std::string_view text) {
    const std::string_view port = Trimmed(text);
    std::size_t pos = 0;
    const std::int64_t value = DigitsFrom(port, pos);
    return !port.empty() && pos == port.size() && value <= kMostPort;
}

bool IsSpeed(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos == text.size()) return true;
    if (IsLetter(text[pos])) return true;
    if (!IsDigit(text[pos])) return false;
    return DigitsFrom(text, pos) <= kMostSpeed;
}

std::string ClampedMinutes(const std::string& minutes) {
    std::size_t pos = 0;
    while (pos < minutes.size() && minutes[pos] == ' ') ++pos;
    // The door layer reads the &H form too; it is never that large.
    if (pos < minutes.size() && minutes[pos] == '&') return minutes;
    const bool negative = pos < minutes.size() && minutes[pos] == '-';
    if (negative) ++pos;
    const std::int64_t magnitude = DigitsFrom(minutes, pos);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > kMostMinutes) {
        return (minutes.starts_with(' ') ? " " : "") + std::to_string(kMostMinutes);
    }
    if (value < kLeastMinutes) return std::to_string(kLeastMinutes);
    return minutes;
}

DropFileLines::DropFileLines(std::string_view bytes, const std::string& path, DropFileKind kind)
    : text(bytes.substr(0, bytes.find(kEndOfFileMark))), path(path), kind(kind) {}

std::string DropFileLines::Next() {
    ++lineNumber;
    if (pos >= text.size()) {
        Fail(ErrorCode::inputPastEnd, "line " + std::to_string(lineNumber) + " missing");
    }
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view value = text.substr(pos, end - pos);
    // A CR before the LF (or closing the text) belongs to the line end, not to the value.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    pos = next;
    return std::string(value);
}

void DropFileLines::Skip(int count) {
    for (int i = 0; i < count; ++i) Next();
}

bool DropFileLines::More() const { return pos < text.size(); }

std::int16_t DropFileLines::Int16Of(std::string_view value) const {
    try {
        return RoundedInt16(value);
    } catch (const FileError& error) {
        Fail(error.code, "line " + std::to_string(lineNumber) + " holds a number out of range");
    }
}

std::int32_t DropFileLines::Int32Of(std::string_view value) const {
    try {
        return RoundToInt32(LeadingNumber(value));
    } catch (const FileError& error) {
        Fail(error.code, "line " + std::to_string(lineNumber) + " holds a number out of range");
    }
}

std::string DropFileLines::PortOf(std::string_view value) const {
    if (!IsPort(value)) {
        Fail(ErrorCode::overflow, "line " + std::to_string(lineNumber) +
                                      " names no port from 0 to 255");
    }
    return std::string(Trimmed(value));
}

std::string DropFileLines::SpeedOf(std::string_view value) const {
    if (!IsSpeed(value)) {
        Fail(ErrorCode::overflow, "line " + std::to_string(lineNumber) + " holds no speed");
    }
    return std::string(value);
}

int DropFileLines::WholeNumberOf(std::string_view value, int low, int high,
                                 const std::string& what) const {
    const std::string_view number = Trimmed(value);
    const bool negative = number.starts_with('-');
    std::size_t pos = negative ? 1 : 0;
    const std::int64_t magnitude = DigitsFrom(number, pos);
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (pos == (negative ? 1u : 0u) || pos != number.size() || signedValue < low ||
        signedValue > high) {
        Fail(ErrorCode::overflow, "line " + std::to_string(lineNumber) + " holds no " + what);
    }
    return static_cast<int>(signedValue);
}

void DropFileLines::Fail(int code, const std::string& problem) const {
    throw DropFileError(code, path, kind, problem);
}

std::string LastCharacter(std::string_view line) {
    return line.empty() ? std::string() : std::string(1, line.back());
}

std::string ColourFlag(bool colour) { return colour ? std::string("1") : std::string(); }

int NodeNumber(std::string_view value) {
    const std::string_view number = Trimmed(value);
    std::size_t pos = 0;
    const std::int64_t node = DigitsFrom(number, pos);
    const bool whole = !number.empty() && pos == number.size();
    return whole && node >= 1 && node <= kMostNode ? static_cast<int>(node) : 0;
}

}  // namespace zel
