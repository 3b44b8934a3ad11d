// The sysop's status area: the caller's name, the speed or "Local Mode" and the minutes left,
// written straight into the screen's cells in the status attribute, and the memory of what the
// time field shows. Draws only: the rules of the caller's time are supervision's (RefreshTime).
// Calls the local output; used by supervision, ClearScreen, chat and DoorInit.
#include "doorlayer/statusline.h"

#include <algorithm>
#include <string>
#include <utility>

#include "doorlayer/controlcodes.h"
#include "doorlayer/localoutput.h"

namespace zel {

namespace {
constexpr int kStatusRow = 25;
constexpr int kTimeColumn = 72;
constexpr int kExceededColumn = 70;

std::uint8_t StatusAttribute(const Door& door) {
    return static_cast<std::uint8_t>(door.config[Setting::statusAttribute]);
}

int FirstStatusRow(const Door& door) { return door.config[Setting::windowLastRow] + 1; }

bool StatusLineOn(const Door& door) { return door.config[Setting::statusLineOn] != 0; }

}  // namespace

std::int32_t ClockSeconds(Door& door) { return door.clock.ClockSeconds(); }

std::int32_t ElapsedSeconds(Door& door) { return door.clock.Elapsed(); }

namespace {

// The time field is asked for at every output, the text of a screen file held back meanwhile
// (output.cpp): writing it would draw that text at once. So it is written only when it reads
// differently or the screen has changed since the last write (another writer, or held text
// drawn over it, which the first refresh after the drawing puts right).
void WriteTimeField(Door& door, const std::string& field, std::uint8_t attribute) {
    const TextScreen& screen = door.platform.screen;
    if (!door.timeFieldMemory.WriteNeeded(attribute, field, screen.Generation())) return;
    VideoWrite(door, field, kStatusRow, kTimeColumn, attribute);
    door.timeFieldMemory.Written(attribute, field, screen.Generation());
}

// What a refresh reads besides the clock.
TimeFieldMemory::Reading ReadingOfRefresh(const Door& door, std::int32_t left) {
    TimeFieldMemory::Reading reading;
    reading.left = left;
    reading.warningGiven = door.supervision.WarningGiven();
    reading.textChanges = door.text.Changes();
    reading.configChanges = door.config.Changes();
    reading.statusLineOn = StatusLineOn(door);
    return reading;
}

}  // namespace

bool TimeFieldCurrent(const Door& door, std::int32_t now) {
    return now == door.clock.LastReading() &&
           door.timeFieldMemory.SameAsLastRefresh(
               ReadingOfRefresh(door, door.clock.LeftAtLastReading()),
               door.platform.screen.Generation());
}

void ShowTimeLeft(Door& door, std::int32_t left) {
    door.timeFieldMemory.RefreshStarted();
    if (door.timeFieldMemory.WholeMinutesChanged(left / 60)) {
        door.platform.console.NoteMinutesLeft(left / 60 + 1);
    }
    if (!StatusLineOn(door)) return;
    const Door& reading = door;  // reads through here leave the tables' change counts alone
    // Not cleared first: a shorter field leaves the end of a longer one standing. The write
    // leaves alone the cells that hold the field already.
    const std::string& field = reading.config[Setting::showMinutes] == 1
                                   ? door.timeFieldMemory.MinutesText(
                                         static_cast<std::int16_t>(left / 60 + 1),
                                         reading.text[Slot::minutesSuffix])
                                   : reading.text[Slot::paused];
    WriteTimeField(door, field, StatusAttribute(door));
}

void NoteTimeShown(Door& door, std::int32_t left) {
    door.timeFieldMemory.RefreshDone(ReadingOfRefresh(door, left));
}

void ShowTimeExceeded(Door& door) {
    VideoWrite(door, door.text[Slot::exceeded], FirstStatusRow(door), kExceededColumn,
               StatusAttribute(door));
}

void DrawStatusLine(Door& door) {
    if (!StatusLineOn(door)) return;
    const std::uint8_t attribute = StatusAttribute(door);
    ClearStatusArea(door);
    VideoWrite(door, door.text[Slot::userName], kStatusRow, 2, attribute);
    const std::string& connection =
        LocalMode(door) ? door.text[Slot::localMode] : door.text[Slot::baudText];
    VideoWrite(door, connection, kStatusRow, door.config[Setting::speedColumn], attribute);
    if (door.config[Setting::windowLastRow] < 24) {
        VideoWrite(door, door.text[Slot::banner], FirstStatusRow(door), 1, attribute);
    }
}

void ClearStatusArea(Door& door) {
    if (!StatusLineOn(door)) return;
    const std::string blanks(TextScreen::kCols, ' ');
    for (int row = FirstStatusRow(door); row <= kStatusRow; ++row) {
        VideoWrite(door, blanks, row, 1, StatusAttribute(door));
    }
}

void ShowStatusMessage(Door& door, std::string_view text) {
    const std::uint8_t attribute = StatusAttribute(door);
    VideoWrite(door, std::string(TextScreen::kCols, ' '), kStatusRow, 1, attribute);
    // A text of 79 characters or more would be centred on column 0 or less: it starts the row.
    const int length = static_cast<int>(text.size());
    const int column = length >= TextScreen::kCols - 1 ? 1 : (TextScreen::kCols - length) / 2;
    VideoWrite(door, text, kStatusRow, column, attribute);
}

// The screen is the platform's colour cell array: there is no video segment to choose, no
// monochrome adapter and no retrace to wait for, so the writes go straight into the cells.
// A cell that already holds the character and attribute is left alone: the time field is
// rewritten at every output and every pass of a key wait, mostly unchanged, and a stored cell
// counts as a change that the painter would go over the whole screen for.
void VideoWrite(Door& door, std::string_view text, int row, int col, std::uint8_t attribute) {
    constexpr int kCells = TextScreen::kRows * TextScreen::kCols;
    DrawOwedText(door);  // the row goes over what the caller was sent before it
    TextScreen& screen = door.platform.screen;
    const auto& cells = screen.Cells();
    const int start = (row - 1) * TextScreen::kCols + (col - 1);
    // Only the characters that land on the screen; the unchanged cells cost a compare each.
    const int first = start < 0 ? -start : 0;
    const int end = static_cast<int>(
        std::min<std::int64_t>(static_cast<std::int64_t>(text.size()), kCells - start));
    for (int i = first; i < end; ++i) {
        const int offset = start + i;
        const Cell cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), attribute};
        if (cells[static_cast<std::size_t>(offset)] != cell) {
            screen.Put(offset / TextScreen::kCols, offset % TextScreen::kCols, cell);
        }
    }
}

}  // namespace zel
