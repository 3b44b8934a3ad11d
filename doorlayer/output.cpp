// The output path: Print refreshes the status time (and may end the visit there), sends the
// text over the link, then draws it on the local screen and lets the console paint. Calls the
// status line, the link wrappers and the interpreter; used by every screen, prompt and message.
#include "doorlayer/output.h"

#include <string>

#include "doorlayer/controlcodes.h"
#include "doorlayer/link.h"
#include "doorlayer/statusline.h"

namespace zel {

void Print(Door& door, std::string_view text) {
    RefreshTime(door);
    PrintNoRefresh(door, text);
}

void PrintLine(Door& door, std::string_view text) {
    std::string line(text);
    line.append(kLineBreak);
    Print(door, line);
}

void NewLines(Door& door, std::int16_t count) {
    for (int i = 0; i < count; ++i) Print(door, kLineBreak);
}

void EraseChars(Door& door, std::int16_t count) {
    for (int i = 0; i < count; ++i) Print(door, kErasePiece);
}

void ClearScreen(Door& door) {
    // Only a caller flagged exactly 1 gets the ANSI form; every other capability gets FF.
    Print(door, door.ansiFlag == 1 ? kAnsiClear : kFormFeed);
    RefreshTime(door);
    DrawStatusLine(door);
}

void PrintNoRefresh(Door& door, std::string_view text) {
    LinkSend(door, text);
    door.local.ShowLocal(text);
    // The console throttles itself, so long output stays visible without a paint per text.
    door.platform.console.Paint(false);
}

void SendToCaller(Door& door, std::string_view text) { LinkSend(door, text); }

void BeepCaller(Door& door) { SendToCaller(door, kBell); }

}  // namespace zel
