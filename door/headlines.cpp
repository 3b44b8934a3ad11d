#include "door/headlines.h"

#include <cstdio>

#include "door/errortrap.h"
#include "doorlayer/output.h"
#include "doorlayer/textdisplay.h"

namespace zel {

namespace {
const char* const kRule = "                  ----------------------------------------";
}  // namespace

void HeadlineBoard::Refill(std::string_view bytes) {
    lines.clear();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        pos = end + 1;
    }
    // A file edited by hand may have shrunk: numbers past its end can no longer be drawn.
    if (shown.size() > lines.size()) shown.resize(lines.size());
    std::erase_if(unshown, [&](std::size_t number) { return number > lines.size(); });
    for (std::size_t number = shown.size() + 1; number <= lines.size(); ++number) {
        unshown.push_back(number);
    }
    shown.resize(lines.size(), false);
    unshownWithText = 0;
    for (std::size_t number : unshown) unshownWithText += lines[number - 1].empty() ? 0 : 1;
}

void HeadlineBoard::StartScreen(std::uint32_t seed) { generator.seed(seed); }

std::size_t HeadlineBoard::Draw() {
    if (unshownWithText == 0) return 0;
    // r uniform in [0, 1) with 53 bits; the place is the integer part of r times the count.
    const double r = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    const auto place = static_cast<std::size_t>(r * static_cast<double>(unshown.size()));
    const std::size_t number = unshown[place];
    unshown[place] = unshown.back();
    unshown.pop_back();
    shown[number - 1] = true;
    if (!lines[number - 1].empty()) --unshownWithText;
    return number;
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

    board.StartScreen(door.platform.clock.ReadTicks());
    for (int shownCount = 1; shownCount <= 5;) {
        const std::size_t number = board.Draw();
        if (number == 0) break;  // every headline with text has been shown this visit
        const std::string& headline = board.Line(number);
        PrintLine(door, c.white + " " + headline);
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
