// The headline game's screen and menu: five headlines drawn at random from the shared data
// file, never a number twice in one visit, and the menu that offers more, the BBS, or adding
// one's own. The board keeps every line of the file, however long it grows.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/doorstate.h"

namespace zel {

inline constexpr const char* kHeadlineFile = "ZELGART.DAT";

// The next screen of the game; the screens hand over to each other through this, never by
// calling one another, so a caller asking for more a thousand times does not grow the stack.
enum class NextScreen { Headlines, AddHeadline, Closing };

// The lines of the data file and the record of the numbers shown during this visit.
class HeadlineBoard {
public:
    // Takes the file's bytes afresh (CR LF or a lone LF ends a line); the record is kept.
    void Refill(std::string fileBytes);

    std::size_t LineCount() const { return lineCount; }
    // The text of headline `number` (1 to LineCount()) without its line end; valid until the
    // next Refill.
    std::string_view Line(std::size_t number) const;

    // Seeds the draw from the time of day, once per screen.
    void StartScreen(std::uint32_t seed);
    // Draws a number uniformly among those not shown yet and records it; 0 when no unshown
    // headline with text is left. Takes the same time however many have been shown.
    std::size_t Draw();

    bool Shown(std::size_t number) const {
        return number >= 1 && number <= shown.size() && shown[number - 1];
    }

private:
    // The lines stay in the file's bytes, found through the start of every block of lines, and
    // a draw walks the blocks' counts of unshown numbers: beyond the bytes themselves a board
    // costs about a bit a line, so a file of nothing but line ends cannot exhaust memory.
    static constexpr std::size_t kBlockLines = 1024;

    std::string bytes;
    std::size_t lineCount = 0;
    std::vector<std::size_t> blockStart;        // offset of the first line of each block
    std::vector<std::uint32_t> unshownInBlock;  // numbers not shown yet, per block
    std::vector<bool> shown;                    // by number - 1; never shrinks
    std::size_t unshownCount = 0;
    std::size_t unshownWithText = 0;
    std::mt19937_64 generator;
};

// "[" followed by L - 2 hyphens and "--]"; a headline of length 1 gets "[" alone.
std::string Underline(std::size_t length);

// The title: 18 blanks, "HEADLINES FROM THE DAY BEFORE ", the date as MM-DD-YYYY.
std::string HeadlineTitle(const CalendarDate& date);

// The headline screen followed by its menu; returns the caller's choice.
NextScreen ShowHeadlines(Door& door, const DoorColor& color, HeadlineBoard& board);

}  // namespace zel
