// The keys as the door reads them: the sysop's keyboard through the BIOS keyboard services, and
// what a key text means to the line input and chat. No wait, nothing sent: the hot keys, the key
// waits and chat read through here.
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
// Non-waiting: "", one character, or NUL + scan code; an Alt key is left for the hot keys.
std::string ReadLocalKey(Door& door);

// Backspace as terminals send it: BS, or DEL (127), which most of them send for that key.
bool IsBackspaceKey(std::string_view key);
// A one-character control key (below 32, or DEL) other than CR, BS, DEL and ESC, which have
// their meaning in the line input and chat: such a key is neither shown nor kept.
bool IsIgnoredControl(std::string_view key);
// The text with its letters a to z made capitals; every other byte unchanged.
std::string UpperCaseLetters(std::string text);

}  // namespace zel
