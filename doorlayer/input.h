// Keyboard and remote input: the sysop's keys and the caller's merged into one stream, the
// local keyboard first. Every wait services the sysop's hot keys and the carrier, refreshes
// the time, applies the inactivity rule and releases the processor. Several operations can
// end the visit from inside and then never return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

// BIOS keyboard services over the platform keyboard.
bool AltHeld(Door& door);
bool BiosKeyWaiting(Door& door);
std::int16_t ReadBiosKey(Door& door);  // 0 none; the character; else minus the scan code
// Non-waiting: "", one character, or NUL + scan code; an Alt key is left for CheckSysopKeys.
std::string ReadLocalKey(Door& door);

// Acts on an Alt key at the head of the sysop's keyboard (any other Alt key is swallowed),
// then ends the visit on a watched carrier loss or an end request; may never return.
void CheckSysopKeys(Door& door);
// True when a key waits on either side; runs CheckSysopKeys first and takes nothing.
bool LookForKey(Door& door);
// LookForKey, but that between two looks that found nothing (QuietSinceLook) only a request
// to end can have come: then that is all it asks. Inline, as it runs between every two pieces
// of a screen.
inline bool KeyWaiting(Door& door) {
    if (door.line.QuietSinceLook() && !door.platform.endRequests.EndRequested()) return false;
    return LookForKey(door);
}
// Returns once a key waits; meanwhile refreshes the time, releases the processor and applies
// the inactivity rule, which may end the visit.
void WaitForKey(Door& door);
enum class KeyWaitEnd { KeyWaiting, OutputDelivered };
// WaitForKey, which also returns once what was sent before it has all reached the caller (as
// far as the line can tell), at once when it has already.
KeyWaitEnd WaitForKeyOrDelivery(Door& door);
// One key without waiting, the local keyboard first; "" when there is none.
std::string PollKey(Door& door);
// Waits for a key and takes it: one character, or NUL + scan code for a local extended key.
std::string GetKey(Door& door);
// Backspace as terminals send it: BS, or DEL (127), which most of them send for that key.
bool IsBackspaceKey(std::string_view key);
// A one-character control key (below 32, or DEL) other than CR, BS, DEL and ESC, which have
// their meaning in the line input and chat: such a key is neither shown nor kept.
bool IsIgnoredControl(std::string_view key);

// Reads a line with echo through Print until CR; a negative maxLength means upper-case mode and
// is made positive. BS and DEL erase, ESC wipes the line, other control characters are dropped.
// A local extended key counts as two characters.
void InputLine(Door& door, std::string_view prompt, std::string_view field, std::string& result,
               std::int16_t& maxLength);
// The text with its letters a to z made capitals; every other byte unchanged.
std::string UpperCaseLetters(std::string text);

}  // namespace zel
