// Small conversions between texts and numbers that the start-up applies to the caller's
// particulars: rounding a numeric value to a 16- or 32-bit integer (halves to the even
// neighbour, code 6 when it does not fit), integers as trimmed or sign-spaced text, and the
// capitalisation of a caller's name. Pure functions; used by the drop-file readers and the
// main flow. The numeric value of a text itself is LeadingNumber (shared/setupfile.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// `value` taken to the nearest integer, a half going to the even neighbour (2.5 gives 2, 3.5
// gives 4); throws FileError with code 6 (overflow) when the result does not fit.
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);

// LeadingNumber of `text` rounded as RoundToInt16: the rule for a minutes or speed field.
std::int16_t RoundedInt16(std::string_view text);

// Decimal digits with a minus sign when negative and no blanks: 5 gives "5", -7 gives "-7".
std::string TrimmedNumberText(std::int16_t value);

// Decimal digits behind a blank when not negative, behind a minus sign otherwise: 10 gives
// " 10", -1 gives "-1".
std::string SignSpacedNumberText(std::int32_t value);

// The letters a to z changed to A to Z; every other byte kept.
std::string UpperCase(std::string_view text);

// The name with its first letters upper-cased: everything lower-cased, then the first
// character and each one after an apostrophe, blank, hyphen or full stop upper-cased. Only
// the letters A to Z / a to z change ("JOHN O'BRIEN-SMITH" gives "John O'Brien-Smith").
std::string CapitaliseName(std::string_view name);

}  // namespace zel
