// Adding a headline: the entry screen with its confirmation, the word filter, the length rule
// and the append to the shared data file (under the error trap, so a node that holds the file
// only delays the append). Whatever the outcome, a fresh headline screen follows.
#pragma once

#include <string>
#include <string_view>

#include "door/headlines.h"
#include "doorlayer/door.h"
#include "doorlayer/doorstate.h"

namespace zel {

// True when the upper-cased headline holds one of the fifteen forbidden words (each with its
// leading blank, so a word at the very start is not found).
bool HasForbiddenWord(std::string_view headline);

// The headline without control characters (codes below 32, and 127): stored, they would split
// the one-headline-per-line file or act on every later caller's terminal.
std::string WithoutControlCharacters(std::string_view headline);

// What the door's rules make of a headline, whoever wrote it: control characters dropped, the
// first 78 characters kept (as many as the entry field takes), then the word filter and the
// shortest length. Only a headline judged Store is appended, as `text`.
enum class HeadlineVerdict { Store, Forbidden, TooShort };
struct ScreenedHeadline {
    HeadlineVerdict verdict = HeadlineVerdict::TooShort;
    std::string text;
};
ScreenedHeadline ScreenHeadline(std::string_view typed);

NextScreen AddHeadline(Door& door, const DoorColor& color);

}  // namespace zel
