// The sysop's keyboard read through the BIOS keyboard services, and the meaning of key texts.
#include "doorlayer/keys.h"

#include "doorlayer/controlcodes.h"

namespace zel {

bool AltHeld(Door& door) {
    const auto head = door.platform.keyboard.Peek();
    return head && head->alt;
}

bool BiosKeyWaiting(Door& door) { return door.platform.keyboard.Peek().has_value(); }

std::int16_t ReadBiosKey(Door& door) {
    const auto key = door.platform.keyboard.Take();
    if (!key) return 0;
    if (key->ascii != 0) return key->ascii;
    return static_cast<std::int16_t>(-key->scan);
}

std::string ReadLocalKey(Door& door) {
    // An Alt combination stays in the buffer for the hot keys: keys typed with Alt held never
    // reach the rest of the door.
    if (AltHeld(door)) return "";
    const auto key = door.platform.keyboard.Take();
    if (!key) return "";
    if (key->ascii != 0) return std::string(1, static_cast<char>(key->ascii));
    std::string extended(kNul);
    extended.push_back(static_cast<char>(key->scan));
    return extended;
}

bool IsBackspaceKey(std::string_view key) { return key == kBackspace || key == kDelete; }

bool IsIgnoredControl(std::string_view key) {
    if (key.size() != 1 || key == kReturn || key == kEscape || IsBackspaceKey(key)) return false;
    const auto ch = static_cast<std::uint8_t>(key[0]);
    return ch < 0x20 || key == kDelete;
}

std::string UpperCaseLetters(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return text;
}

}  // namespace zel
