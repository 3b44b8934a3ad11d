// Rounding, number-to-text and name capitalisation for the caller's particulars. Depends on
// the platform's FileError only (for the overflow code).
#include "door/textnumbers.h"

#include <cmath>

#include "platform/platform.h"
#include "shared/setupfile.h"

namespace zel {

namespace {

// An exact half goes to the even neighbour. Adding and taking away 2^52 leaves no bits below
// the point, and the addition rounds as the processor does by default: to nearest, ties to
// even. Done so rather than with the maths library's rounding, which the door would otherwise
// load at every start for this one function.
double RoundHalfToEven(double value) {
    constexpr double kWholeFrom = 4503599627370496.0;  // 2^52: every double this large is whole
    if (!(std::fabs(value) < kWholeFrom)) return value;  // whole already, or NaN
    const double shift = value < 0 ? -kWholeFrom : kWholeFrom;
    return (value + shift) - shift;
}

[[noreturn]] void Overflow() {
    throw FileError(ErrorCode::overflow, "", ErrorCodeText(ErrorCode::overflow));
}

// The negated comparisons also catch NaN, which fits nothing.
double RoundedWithin(double value, double low, double high) {
    const double rounded = RoundHalfToEven(value);
    if (!(rounded >= low && rounded <= high)) Overflow();
    return rounded;
}

char LowerLetter(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

char UpperLetter(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

bool StartsWord(char ch) { return ch == '\'' || ch == ' ' || ch == '-' || ch == '.'; }

}  // namespace

std::int16_t RoundToInt16(double value) {
    return static_cast<std::int16_t>(RoundedWithin(value, -32768.0, 32767.0));
}

std::int32_t RoundToInt32(double value) {
    return static_cast<std::int32_t>(RoundedWithin(value, -2147483648.0, 2147483647.0));
}

std::int16_t RoundedInt16(std::string_view text) { return RoundToInt16(LeadingNumber(text)); }

std::string TrimmedNumberText(std::int16_t value) { return std::to_string(value); }

std::string SignSpacedNumberText(std::int32_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& ch : result) ch = UpperLetter(ch);
    return result;
}

std::string CapitaliseName(std::string_view name) {
    std::string result(name);
    if (result.empty()) return result;
    for (char& ch : result) ch = LowerLetter(ch);
    result[0] = UpperLetter(result[0]);
    for (std::size_t i = 0; i + 1 < result.size(); ++i) {
        if (StartsWord(result[i])) result[i + 1] = UpperLetter(result[i + 1]);
    }
    return result;
}

}  // namespace zel
