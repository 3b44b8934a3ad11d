// The headline game's screen and menu: five headlines drawn at random from the shared data
// file, never a number twice in one visit, and the menu that offers more, the BBS, or adding
// one's own. The board keeps every line of the file, however long it grows, and holds none of
// them longer than a bound.
#pragma once

#include <array>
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

// The record of the numbers shown during this visit: the bits of every 4096 numbers, and
// their count, only where one of them has been shown, kept in the order of the numbers, so a
// visit that shows a few headlines of a huge file costs bytes, not a bit (or an empty place)
// for every line. Numbers past the end of the file stay recorded.
class ShownNumbers {
public:
    bool Has(std::size_t number) const;
    void Add(std::size_t number);  // a number not recorded yet
    // The `place`-th (from 0) number of 1 to `last` that is not recorded; there must be one.
    std::size_t Unrecorded(std::size_t place, std::size_t last) const;

private:
    static constexpr std::size_t kChunkNumbers = 4096;
    static constexpr std::size_t kWordBits = 64;
    struct Chunk {
        std::size_t index;  // numbers index * 4096 + 1 on
        std::size_t count = 0;
        std::array<std::uint64_t, kChunkNumbers / kWordBits> bits{};
    };

    const Chunk* Find(std::size_t index) const;
    static std::size_t CountUpTo(const Chunk& chunk, std::size_t last);

    std::vector<Chunk> chunks;  // by index
};

// A line of the data file as the board hands it out: held whole, without its line end, when
// it is at most kHeldLineBytes long; a longer one only as the place where it begins, and its
// text is read from the file as it is sent.
struct HeadlineText {
    std::string text;         // the whole line, when held
    bool held = true;
    std::uint64_t start = 0;  // where the line begins in the file

    bool HasText() const { return !held || !text.empty(); }
};

// One place of a screen: a run of `emptyBefore` lines without text drawn one after another,
// then the line with text that ended the run. An entry whose line has no text stands for its
// run alone (the draw ran out).
struct ScreenLine {
    std::size_t emptyBefore = 0;
    HeadlineText line;
};

// The text of a line too long to hold, read from the open file as it is sent: each Next gives
// the next stretch of it (at most the board's buffer), the CR of a CR LF left out, and an empty
// stretch at the line's end, at the end of the bytes the board went over, or where the file
// was cut since.
class LongLineText {
public:
    LongLineText(FileReader& file, std::uint64_t start, std::uint64_t end,
                 std::vector<char>& buffer)
        : file(file), next(start), end(end), buffer(buffer) {}

    std::string_view Next();
    std::uint64_t Length() const { return length; }  // of the text handed out so far

private:
    FileReader& file;
    std::uint64_t next;  // the next byte to read
    std::uint64_t end;
    std::vector<char>& buffer;
    bool heldBackCr = false;  // the last stretch ended in a CR, which may be a line end's
    bool ended = false;
    std::uint64_t length = 0;
};

// The data file's lines and the record of the numbers shown during this visit. The board holds
// no line: a pass over the file counts them and notes where every so many begin, and the lines
// drawn are then read where they stand, at most kHeldLineBytes of each, so a board costs a few
// kilobytes whatever the file's size or shape. The reads of one screen go to one open file,
// which no appender can change meanwhile.
class HeadlineBoard {
public:
    // Longer lines are not held but sent from the file as they are read: real headlines hold
    // 5 to 78 characters, and the rest are edited by hand or broken.
    static constexpr std::size_t kHeldLineBytes = 65536;

    // Counts the file's lines afresh (CR LF or a lone LF ends a line) in one pass through a
    // buffer that is kept for the next one; the record is kept.
    void Refill(FileReader& file);

    std::size_t LineCount() const { return lineCount; }
    // Headline `number` (1 to LineCount()), read from the file the latest Refill went over,
    // which must still be open.
    HeadlineText Line(FileReader& file, std::size_t number);
    // The text of a line that is not held, read from that same file as it is sent.
    LongLineText SendLongLine(FileReader& file, const HeadlineText& line);

    // Seeds the draw from the time of day, once per screen.
    void StartScreen(std::uint32_t seed);
    // Draws a number uniformly among those not shown yet and records it; 0 when no unshown
    // headline with text is left. Reads the drawn line from the latest Refill's file, which
    // Drawn then gives.
    std::size_t Draw(FileReader& file);
    const HeadlineText& Drawn() const { return drawn; }
    // The lines of one screen in the order drawn: lines without text as runs, until `count`
    // with text are among them or none with text is left.
    std::vector<ScreenLine> DrawScreen(FileReader& file, int count);

    bool Shown(std::size_t number) const { return shown.Has(number); }

private:
    // The index of line starts keeps at most this many places: when it is full, every other
    // place goes and a block holds twice as many lines, so a line is found by reading on from
    // at most a 512th of the file.
    static constexpr std::size_t kIndexPlaces = 512;
    static constexpr std::size_t kFirstBlockLines = 16;
    static constexpr std::size_t kBufferBytes = 65536;

    void NoteLine(std::uint64_t start, bool hasText);
    std::uint64_t LineStart(FileReader& file, std::size_t number);

    std::vector<char> buffer;              // the one read buffer, kept between passes
    std::uint64_t fileBytes = 0;           // the bytes the latest pass went over
    std::size_t lineCount = 0;
    std::size_t blockLines = kFirstBlockLines;
    std::vector<std::uint64_t> blockStart;  // offset of the first line of each block
    ShownNumbers shown;                     // never shrinks
    std::size_t unshownCount = 0;
    std::size_t unshownWithText = 0;
    HeadlineText drawn;
    std::mt19937_64 generator;
};

// "[" followed by L - 2 hyphens and "--]"; a headline of length 1 gets "[" alone.
std::string Underline(std::size_t length);

// The title: 18 blanks, "HEADLINES FROM THE DAY BEFORE ", the date as MM-DD-YYYY.
std::string HeadlineTitle(const CalendarDate& date);

// The headline screen followed by its menu; returns the caller's choice.
NextScreen ShowHeadlines(Door& door, const DoorColor& color, HeadlineBoard& board);

}  // namespace zel
