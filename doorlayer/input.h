// Keyboard and remote input: the sysop's keys and the caller's merged into one stream, the
// local keyboard first. Every wait services the sysop's hot keys and the carrier, refreshes
// the time, applies the inactivity rule and releases the processor. Several operations can
// end the visit from inside and then never return.
#pragma once

#include <cstdint>
#include <string>

#include "doorlayer/door.h"

namespace zel {

// BIOS keyboard services over the platform keyboard.
bool AltHeld(Door& door);
bool BiosKeyWaiting(Door& door);
std::int16_t ReadBiosKey(Door& door);  // 0 none; the character; else minus the scan code
std::string ReadLocalKey(Door& door);  // non-waiting: "", one character, or NUL + scan code

void CheckSysopKeys(Door& door);
bool KeyWaiting(Door& door);
void WaitForKey(Door& door);
std::string PollKey(Door& door);
std::string GetKey(Door& door);
// Reads a line with echo; a negative maxLength means upper-case mode and is made positive.
void InputLine(Door& door, std::string_view prompt, std::string_view field, std::string& result,
               std::int16_t& maxLength);
void WaitTicks(Door& door, std::int16_t count);

}  // namespace zel
