// The headline screen: the board read from the shared data file, five distinct headlines drawn
// at random, the title with its date and the menu. Calls the door layer's output and display
// and the error trap; called by the main flow.
#include "door/headlines.h"

#include <algorithm>
#include <cstdio>

#include "door/errortrap.h"
#include "doorlayer/output.h"
#include "doorlayer/textdisplay.h"

namespace zel {

namespace {
const char* const kRule = "                  ----------------------------------------";

// The end of the line that starts at `pos`: its LF, or the end of the bytes.
std::size_t LineEnd(std::string_view bytes, std::size_t pos) {
    const std::size_t end = bytes.find('\n', pos);
    return end == std::string_view::npos ? bytes.size() : end;
}

// The line from `pos` to `end` without the CR of its CR LF.
std::string_view LineText(std::string_view bytes, std::size_t pos, std::size_t end) {
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

void HeadlineBoard::Refill(std::string fileBytes) {
    bytes = std::move(fileBytes);
    lineCount = 0;
    blockStart.clear();
    unshownInBlock.clear();
    unshownCount = 0;
    unshownWithText = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++lineCount) {
        if (lineCount % kBlockLines == 0) {
            blockStart.push_back(pos);
            unshownInBlock.push_back(0);
        }
        const std::size_t end = LineEnd(bytes, pos);
        // A file edited by hand may have changed: the record keeps the numbers, not the texts.
        if (lineCount >= shown.size() || !shown[lineCount]) {
            ++unshownInBlock.back();
            ++unshownCount;
            if (!LineText(bytes, pos, end).empty()) ++unshownWithText;
        }
        pos = end + 1;
    }
    // The record keeps numbers past the end of a file that has shrunk: should it grow again,
    // they still count as shown.
    if (shown.size() < lineCount) shown.resize(lineCount, false);
}

std::string_view HeadlineBoard::Line(std::size_t number) const {
    const std::size_t index = number - 1;
    std::size_t pos = blockStart[index / kBlockLines];
    for (std::size_t skip = index % kBlockLines; skip > 0; --skip) pos = LineEnd(bytes, pos) + 1;
    return LineText(bytes, pos, LineEnd(bytes, pos));
}

void HeadlineBoard::StartScreen(std::uint32_t seed) { generator.seed(seed); }

std::size_t HeadlineBoard::Draw() {
    if (unshownWithText == 0) return 0;
    // r uniform in [0, 1) with 53 bits; the place is the integer part of r times the count.
    const double r = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    std::size_t place = static_cast<std::size_t>(r * static_cast<double>(unshownCount));
    place = std::min(place, unshownCount - 1);
    std::size_t block = 0;
    while (place >= unshownInBlock[block]) place -= unshownInBlock[block++];
    std::size_t index = block * kBlockLines;
    for (;; ++index) {
        if (shown[index]) continue;
        if (place == 0) break;
        --place;
    }
    shown[index] = true;
    --unshownInBlock[block];
    --unshownCount;
    if (!Line(index + 1).empty()) --unshownWithText;
    return index + 1;
}

std::string Underline(std::size_t length) {
    if (length <= 1) return "[";
    return "[" + std::string(length - 2, '-') + "--]";
}

std::string HeadlineTitle(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                  date.year % 10000);
    return std::string(18, ' ') + "HEADLINES FROM THE DAY BEFORE " + text;
}

NextScreen ShowHeadlines(Door& door, const DoorColor& c, HeadlineBoard& board) {
    ClearScreen(door);
    Print(door, c.bold);
    NewLines(door, 2);
    PrintLine(door, c.blue + kRule);
    PrintLine(door, c.yellow + HeadlineTitle(door.platform.clock.Today()));
    PrintLine(door, c.blue + kRule);
    Trapped(door, [&] { board.Refill(door.platform.files.ReadAll(kHeadlineFile, Sharing::DenyWrite)); });
    NewLines(door, 1);

    board.StartScreen(door.platform.clock.ReadTimeOfDayTicks());
    for (int shownCount = 1; shownCount <= 5;) {
        const std::size_t number = board.Draw();
        if (number == 0) break;  // every headline with text has been shown this visit
        const std::string_view headline = board.Line(number);
        std::string line = c.white + " ";
        PrintLine(door, line.append(headline));
        if (headline.empty()) continue;  // a blank line that does not count
        PrintLine(door, c.blue + Underline(headline.size()));
        ++shownCount;
    }

    NewLines(door, 1);
    const std::string answer = HotKeyPrompt(
        door,
        c.cyan + "Press {" + c.yellow + "Y" + c.cyan + "} for " + c.yellow + "more" + c.cyan +
            " Headlines {" + c.yellow + "N" + c.cyan + "} to return to BBS {" + c.yellow + "A" +
            c.cyan + "} Add your own Headline.",
        "YyNnAa");
    if (answer == "Y") return NextScreen::Headlines;
    if (answer == "A") return NextScreen::AddHeadline;
    return NextScreen::Closing;
}

}  // namespace zel
