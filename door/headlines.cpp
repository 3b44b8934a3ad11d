// The headline screen: the board read from the shared data file, five distinct headlines drawn
// at random, the title with its date and the menu. Calls the door layer's output and display
// and the error trap; called by the main flow.
#include "door/headlines.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "door/errortrap.h"
#include "doorlayer/output.h"
#include "doorlayer/textdisplay.h"

namespace zel {

namespace {
const char* const kRule = "                  ----------------------------------------";
}  // namespace

bool ShownNumbers::Has(std::size_t number) const {
    const std::size_t index = number - 1;
    const std::size_t chunk = index / kChunkNumbers;
    if (number == 0 || chunk >= chunks.size() || chunks[chunk].empty()) return false;
    const std::size_t bit = index % kChunkNumbers;
    return (chunks[chunk][bit / kWordBits] >> (bit % kWordBits) & 1) != 0;
}

void ShownNumbers::Add(std::size_t number) {
    const std::size_t index = number - 1;
    const std::size_t chunk = index / kChunkNumbers;
    if (chunk >= chunks.size()) {
        chunks.resize(chunk + 1);
        countInChunk.resize(chunk + 1, 0);
    }
    if (chunks[chunk].empty()) chunks[chunk].assign(kChunkNumbers / kWordBits, 0);
    const std::size_t bit = index % kChunkNumbers;
    chunks[chunk][bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
    ++countInChunk[chunk];
}

// How many numbers of the chunk, up to `last`, are recorded.
std::size_t ShownNumbers::CountInChunkUpTo(std::size_t chunk, std::size_t last) const {
    if (chunk >= chunks.size() || chunks[chunk].empty()) return 0;
    const std::size_t first = chunk * kChunkNumbers + 1;
    if (last >= first + kChunkNumbers - 1) return countInChunk[chunk];
    if (last < first) return 0;
    const std::size_t bits = last - first + 1;
    std::size_t count = 0;
    for (std::size_t word = 0; word * kWordBits < bits; ++word) {
        std::uint64_t value = chunks[chunk][word];
        const std::size_t inWord = std::min(kWordBits, bits - word * kWordBits);
        if (inWord < kWordBits) value &= (std::uint64_t{1} << inWord) - 1;
        count += static_cast<std::size_t>(std::popcount(value));
    }
    return count;
}

std::size_t ShownNumbers::Unrecorded(std::size_t place, std::size_t last) const {
    std::size_t chunk = 0;
    for (;; ++chunk) {
        const std::size_t first = chunk * kChunkNumbers + 1;
        const std::size_t inChunk = std::min(kChunkNumbers, last - first + 1);
        const std::size_t free = inChunk - CountInChunkUpTo(chunk, last);
        if (place < free) break;
        place -= free;
    }
    const std::size_t first = chunk * kChunkNumbers + 1;
    if (chunk >= chunks.size() || chunks[chunk].empty()) return first + place;
    for (std::size_t bit = 0;; ++bit) {
        if ((chunks[chunk][bit / kWordBits] >> (bit % kWordBits) & 1) != 0) continue;
        if (place == 0) return first + bit;
        --place;
    }
}

void HeadlineBoard::NoteLine(std::uint64_t start, bool hasText) {
    if (lineCount % blockLines == 0) {
        if (blockStart.size() == kIndexPlaces) {
            // Full: keep the start of every other block, and blocks twice as long.
            for (std::size_t i = 0; i < kIndexPlaces / 2; ++i) blockStart[i] = blockStart[2 * i];
            blockStart.resize(kIndexPlaces / 2);
            blockLines *= 2;
        }
        if (lineCount % blockLines == 0) blockStart.push_back(start);
    }
    ++lineCount;
    // A file edited by hand may have changed: the record keeps the numbers, not the texts.
    if (shown.Has(lineCount)) return;
    ++unshownCount;
    if (hasText) ++unshownWithText;
}

void HeadlineBoard::Refill(FileReader& file) {
    buffer.resize(kBufferBytes);
    lineCount = 0;
    blockLines = kFirstBlockLines;
    blockStart.clear();
    unshownCount = 0;
    unshownWithText = 0;

    // A line without text is empty or holds the CR of its CR LF alone, so a line's first byte
    // and its length are all the pass keeps of it.
    std::uint64_t offset = 0;     // of buffer[0] in the file
    std::uint64_t lineStart = 0;  // of the line under way
    char firstByte = 0;
    while (const std::size_t got = file.Read(buffer.data(), buffer.size())) {
        const char* const begin = buffer.data();
        const char* const end = begin + got;
        if (lineStart == offset) firstByte = *begin;
        for (const char* at = begin;;) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
            if (lineEnd == nullptr) break;
            const std::uint64_t length = offset + (lineEnd - begin) - lineStart;
            NoteLine(lineStart, length > 1 || (length == 1 && firstByte != '\r'));
            lineStart = offset + (lineEnd - begin) + 1;
            at = lineEnd + 1;
            if (at < end) firstByte = *at;
        }
        offset += got;
    }
    fileBytes = offset;
    // The last line needs no line end; a CR that ends the file is taken as a line end's.
    if (lineStart < offset) {
        const std::uint64_t length = offset - lineStart;
        NoteLine(lineStart, length > 1 || firstByte != '\r');
    }
}

std::string HeadlineBoard::Line(FileReader& file, std::size_t number) {
    const std::size_t index = number - 1;
    std::uint64_t pos = blockStart[index / blockLines];
    std::size_t skip = index % blockLines;
    std::string text;
    while (pos < fileBytes) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), fileBytes - pos));
        const std::size_t got = file.ReadAt(pos, buffer.data(), want);
        if (got == 0) break;  // cut short behind the lock's back: the line ends there
        const char* at = buffer.data();
        const char* const end = at + got;
        for (; skip > 0; --skip) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
            if (lineEnd == nullptr) break;
            at = lineEnd + 1;
        }
        if (skip == 0) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
            text.append(at, lineEnd == nullptr ? end : lineEnd);
            if (lineEnd != nullptr) break;
        }
        pos += got;
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

void HeadlineBoard::StartScreen(std::uint32_t seed) { generator.seed(seed); }

std::size_t HeadlineBoard::Draw(FileReader& file) {
    if (unshownWithText == 0) return 0;
    // r uniform in [0, 1) with 53 bits; the place is the integer part of r times the count.
    const double r = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    std::size_t place = static_cast<std::size_t>(r * static_cast<double>(unshownCount));
    place = std::min(place, unshownCount - 1);
    const std::size_t number = shown.Unrecorded(place, lineCount);
    shown.Add(number);
    --unshownCount;
    drawnLine = Line(file, number);
    if (!drawnLine.empty()) --unshownWithText;
    return number;
}

std::vector<std::string> HeadlineBoard::DrawScreen(FileReader& file, int count) {
    std::vector<std::string> lines;
    for (int withText = 0; withText < count;) {
        if (Draw(file) == 0) break;  // every headline with text has been shown this visit
        if (!drawnLine.empty()) ++withText;
        lines.push_back(std::move(drawnLine));
    }
    return lines;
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
    // One read-through of the file and the five lines, all while the file is open with
    // deny-write; the screen is printed once the file is closed again.
    std::vector<std::string> headlines;
    Trapped(door, [&] {
        const auto file = door.platform.files.OpenRead(kHeadlineFile, Sharing::DenyWrite);
        board.Refill(*file);
        board.StartScreen(door.platform.clock.ReadTimeOfDayTicks());
        headlines = board.DrawScreen(*file, 5);
    });
    NewLines(door, 1);

    for (const std::string& headline : headlines) {
        PrintLine(door, c.white + " " + headline);
        if (headline.empty()) continue;  // a blank line that does not count
        PrintLine(door, c.blue + Underline(headline.size()));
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
