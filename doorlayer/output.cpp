// The output path: Print refreshes the status time (and may end the visit there), sends the
// text over the link, waiting while the line is full with the sysop's hot keys, the carrier,
// the time limit and the inactivity rule served, then holds it for the local screen and lets
// the console paint. The held text is drawn by DrawOwedText, which the door calls at named
// points: before a paint and a wait while a sysop watches (here before the offer to paint),
// before the door itself reads or writes the screen outside the interpreter (the status row,
// chat and the shell, DoorInit, the end of the visit), and here once the held text reaches its
// bounds. So a long screen file is interpreted once the caller has it, not piece by piece on
// the way; while nobody watches the local screen, a file's pieces are held as where they lie in
// it and read again then, so that its bytes are neither copied nor interpreted while the caller
// waits for them. A chat or shell
// the sysop asks for while the line is full starts at the next look for a key (input.h), once
// this text has gone: it prints through here itself. Calls the hot keys, supervision, the
// line's sends, the status line and the local output; used by every screen, prompt and message
// but supervision's own.
#include "doorlayer/output.h"

#include <algorithm>
#include <string>

#include "doorlayer/controlcodes.h"
#include "doorlayer/hotkeys.h"
#include "doorlayer/linewait.h"
#include "doorlayer/link.h"
#include "doorlayer/localoutput.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"

namespace zel {

namespace {
void RefreshBeforePrint(Door& door) {
    // Between two looks at a line that found it quiet the time is refreshed at the first piece
    // only: the line is looked at again within a block of output, and every wait refreshes
    // itself, so a clock second can go unseen for no longer than the processor takes over the
    // rest of one block (a few tens of microseconds), not for a clock read at every piece. In
    // local mode, with no line to look at, every piece reads the clock.
    CallerLine& line = door.line;
    if (!line.QuietSinceLook() || !line.TimeSeenSinceQuietLook()) {
        RefreshTime(door);
        line.NoteTimeSeen(line.QuietSinceLook() && LinkLooksWithinBlock(door));
    }
}

// Hands the whole text to the line. While the line is full each pass of the wait serves what a
// key wait serves: the hot keys, the carrier and end requests, the time limit, and the
// inactivity rule over the time the line has taken nothing.
void SendServingTheSysop(Door& door, std::string_view text) {
    for (;;) {
        text.remove_prefix(SendWhileTaken(door, text));
        if (text.empty() || !LinkLooksWithinBlock(door)) return;
        const std::int32_t stallMark = door.line.StallSince(door.clock.ClockSeconds());
        ServeSysopKeys(door);
        RefreshTime(door);
        bool warned = door.line.StallWarned();
        ApplyInactivityRule(door, door.clock.SecondsSince(stallMark), warned);
        if (warned) door.line.NoteStallWarned();
        SleepForRoom(door);
    }
}

void SendAndHold(Door& door, std::string_view text) {
    SendServingTheSysop(door, text);
    HoldForLocalScreen(door, text);
    OfferPaint(door, text.size());
}

}  // namespace

void Print(Door& door, std::string_view text) {
    RefreshBeforePrint(door);
    SendAndHold(door, text);
}

void PrintFromFile(Door& door, std::string_view text, const std::shared_ptr<FileReader>& file,
                   std::uint64_t offset) {
    // A sysop who watches is painted for every 30 ms of output: copied and drawn a block at a
    // time as it goes, the file never stops the line for long at a paint.
    if (door.platform.console.Watched()) {
        Print(door, text);
        return;
    }
    RefreshBeforePrint(door);
    SendServingTheSysop(door, text);
    HoldFromFile(door, file, offset, text.size());
    OfferPaint(door, text.size());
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

std::size_t QuietRunRoom(Door& door) {
    const CallerLine& line = door.line;
    if (!line.QuietSinceLook() || !line.TimeSeenSinceQuietLook() || line.Stalled()) return 0;
    // The first block after a wait offers a paint at every piece.
    if (line.OfferedSinceLook() >= kLookEvery) return 0;
    const std::size_t local = LocalRunRoom(door);
    if (local == 0) return 0;
    // Every piece of the run stops short of each limit: the piece that reaches one goes alone.
    return std::min({LinkQueueRoom(door), kLookEvery - 1 - line.OfferedSinceLook(), local});
}

}  // namespace zel
