// Text display and hot-key prompts: a prompt sent in 12-character pieces that waits for one of
// its keys, and screen files sent byte for byte that a listed key cuts short. Everything goes
// through Print, so the sysop's keys, the link and the time stay served.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

constexpr int kPromptMode = 1;
constexpr int kScreenFileMode = 5;

// Returns the key set as left: the key chosen (upper case), or the whole key set upper-cased.
std::string DisplayText(Door& door, std::string_view text, int mode, std::string keySet);
// Sends the prompt and waits for a listed key, returned in upper case; "" at once for an
// empty key set.
std::string HotKeyPrompt(Door& door, std::string_view prompt, std::string_view keySet);
// Sends base.ANS (callers with colour) or base.ASC byte for byte; a listed key cuts it short.
// Returns nothing when no file was found (the answer keeps what it held). A file that cannot
// be read throws FileError.
std::optional<std::string> ShowScreenFile(Door& door, std::string_view baseName,
                                          std::string_view keySet);
// 1 when an ordinary file matches the name (path and wildcards allowed), else 0.
int FEXIST(Door& door, std::string_view name);
// Tells the caller "Data file not found." and pauses without reading keys.
void ReportMissingFile(Door& door);

}  // namespace zel
