// The headline screen: the board read from the shared data file, five distinct headlines drawn
// at random, the title with its date and the menu. Calls the door layer's output and display
// and the error trap; called by the main flow.
#include "door/headlines.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "door/errortrap.h"
#include "doorlayer/controlcodes.h"
#include "doorlayer/output.h"
#include "doorlayer/textdisplay.h"

namespace zel {

namespace {
const char* const kRule = "                  ----------------------------------------";
}  // namespace

const ShownNumbers::Chunk* ShownNumbers::Find(std::size_t index) const {
    const auto before = [](const Chunk& chunk, std::size_t i) { return chunk.index < i; };
    const auto at = std::lower_bound(chunks.begin(), chunks.end(), index, before);
    return at != chunks.end() && at->index == index ? &*at : nullptr;
}

bool ShownNumbers::Has(std::size_t number) const {
    if (number == 0) return false;
    const std::size_t index = number - 1;
    const Chunk* chunk = Find(index / kChunkNumbers);
    if (chunk == nullptr) return false;
    const std::size_t bit = index % kChunkNumbers;
    return (chunk->bits[bit / kWordBits] >> (bit % kWordBits) & 1) != 0;
}

void ShownNumbers::Add(std::size_t number) {
    const std::size_t index = number - 1;
    const std::size_t chunkIndex = index / kChunkNumbers;
    const auto before = [](const Chunk& chunk, std::size_t i) { return chunk.index < i; };
    auto at = std::lower_bound(chunks.begin(), chunks.end(), chunkIndex, before);
    if (at == chunks.end() || at->index != chunkIndex) at = chunks.insert(at, Chunk{chunkIndex});
    const std::size_t bit = index % kChunkNumbers;
    at->bits[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
    ++at->count;
}

// How many numbers of the chunk, up to `last`, are recorded.
std::size_t ShownNumbers::CountUpTo(const Chunk& chunk, std::size_t last) {
    const std::size_t first = chunk.index * kChunkNumbers + 1;
    if (last >= first + kChunkNumbers - 1) return chunk.count;
    if (last < first) return 0;
    const std::size_t bits = last - first + 1;
    std::size_t count = 0;
    for (std::size_t word = 0; word * kWordBits < bits; ++word) {
        std::uint64_t value = chunk.bits[word];
        const std::size_t inWord = std::min(kWordBits, bits - word * kWordBits);
        if (inWord < kWordBits) value &= (std::uint64_t{1} << inWord) - 1;
        count += static_cast<std::size_t>(std::popcount(value));
    }
    return count;
}

std::size_t ShownNumbers::Unrecorded(std::size_t place, std::size_t last) const {
    // Between the chunks that hold a recorded number every number is free.
    std::size_t next = 1;  // the first number not passed yet
    for (const Chunk& chunk : chunks) {
        const std::size_t first = chunk.index * kChunkNumbers + 1;
        if (first > last) break;
        if (place < first - next) return next + place;
        place -= first - next;
        const std::size_t inChunk = std::min(kChunkNumbers, last - first + 1);
        const std::size_t free = inChunk - CountUpTo(chunk, last);
        if (place < free) {
            for (std::size_t bit = 0;; ++bit) {
                if ((chunk.bits[bit / kWordBits] >> (bit % kWordBits) & 1) != 0) continue;
                if (place == 0) return first + bit;
                --place;
            }
        }
        place -= free;
        next = first + kChunkNumbers;
    }
    return next + place;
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

std::uint64_t HeadlineBoard::LineStart(FileReader& file, std::size_t number) {
    const std::size_t index = number - 1;
    std::uint64_t pos = blockStart[index / blockLines];
    for (std::size_t skip = index % blockLines; skip > 0 && pos < fileBytes;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), fileBytes - pos));
        const std::size_t got = file.ReadAt(pos, buffer.data(), want);
        if (got == 0) break;  // cut short behind the lock's back: the line is empty
        const char* at = buffer.data();
        const char* const end = at + got;
        for (; skip > 0; --skip) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
            if (lineEnd == nullptr) break;
            at = lineEnd + 1;
        }
        pos += skip == 0 ? static_cast<std::uint64_t>(at - buffer.data()) : got;
    }
    return pos;
}

HeadlineText HeadlineBoard::Line(FileReader& file, std::size_t number) {
    HeadlineText line;
    line.start = LineStart(file, number);
    // Enough of the line to tell whether it is held: a held one ends within its text, a CR
    // and the LF.
    constexpr std::size_t kEnough = kHeldLineBytes + 2;
    std::uint64_t pos = line.start;
    bool ended = false;
    while (!ended && line.text.size() < kEnough) {
        const std::uint64_t left = fileBytes - std::min(pos, fileBytes);
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::min(buffer.size(), kEnough - line.text.size()), left));
        const std::size_t got = want == 0 ? 0 : file.ReadAt(pos, buffer.data(), want);
        if (got == 0) {
            ended = true;  // the end of the pass's bytes, or cut short behind the lock's back
            break;
        }
        const char* const begin = buffer.data();
        const auto* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', got));
        line.text.append(begin, lineEnd == nullptr ? begin + got : lineEnd);
        ended = lineEnd != nullptr;
        pos += got;
    }
    if (ended && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    if (!ended || line.text.size() > kHeldLineBytes) {
        line.held = false;
        line.text = std::string();
    }
    return line;
}

LongLineText HeadlineBoard::SendLongLine(FileReader& file, const HeadlineText& line) {
    return LongLineText(file, line.start, fileBytes, buffer);
}

std::string_view LongLineText::Next() {
    // The stretch is read one byte into the buffer, so that a CR held back from the stretch
    // before can go in front of it.
    char* const front = buffer.data();
    char* const stretch = front + 1;
    while (!ended) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size() - 1, end - std::min(next, end)));
        const std::size_t got = want == 0 ? 0 : file.ReadAt(next, stretch, want);
        next += got;
        const auto* lineEnd = static_cast<const char*>(std::memchr(stretch, '\n', got));
        std::size_t size = lineEnd == nullptr ? got : static_cast<std::size_t>(lineEnd - stretch);
        // The line ends at its LF, at the end of the pass's bytes, or where the file was cut
        // since; a CR just before its end is the line end's, as for a held line.
        ended = lineEnd != nullptr || got == 0;
        // A CR that ends the stretch is left out: the line end's when the line ends here, else
        // held back until the next stretch shows whether the LF follows it.
        const bool crLast = size > 0 && stretch[size - 1] == '\r';
        if (crLast) --size;
        const bool onlyTheEnd = ended && size == 0 && !crLast;
        const bool frontCr = heldBackCr && !onlyTheEnd;
        heldBackCr = !ended && crLast;
        if (frontCr) *front = '\r';
        const std::string_view text(frontCr ? front : stretch, size + (frontCr ? 1 : 0));
        if (!text.empty()) {
            length += text.size();
            return text;
        }
    }
    return {};
}

void HeadlineBoard::StartScreen(std::uint32_t seed) { generator.seed(seed); }

std::size_t HeadlineBoard::Draw(FileReader& file) {
    // The counts come from the pass; a file cut behind the lock's back since may leave lines
    // counted with text that read as empty, and the draw still ends when the numbers do.
    if (unshownWithText == 0 || unshownCount == 0) return 0;
    // r uniform in [0, 1) with 53 bits; the place is the integer part of r times the count.
    const double r = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    std::size_t place = static_cast<std::size_t>(r * static_cast<double>(unshownCount));
    place = std::min(place, unshownCount - 1);
    const std::size_t number = shown.Unrecorded(place, lineCount);
    shown.Add(number);
    --unshownCount;
    drawn = Line(file, number);
    if (drawn.HasText()) --unshownWithText;
    return number;
}

std::vector<ScreenLine> HeadlineBoard::DrawScreen(FileReader& file, int count) {
    std::vector<ScreenLine> lines;
    ScreenLine next;
    for (int withText = 0; withText < count;) {
        if (Draw(file) == 0) break;  // every headline with text has been shown this visit
        if (!drawn.HasText()) {
            ++next.emptyBefore;
            continue;
        }
        ++withText;
        next.line = std::move(drawn);
        lines.push_back(std::move(next));
        next = ScreenLine();
    }
    if (next.emptyBefore > 0) lines.push_back(std::move(next));
    return lines;
}

std::string Underline(std::size_t length) {
    if (length <= 1) return "[";
    return "[" + std::string(length - 2, '-') + "--]";
}

namespace {

// A line that is not held, sent a stretch at a time as it is read, and its underline, sent the
// same way: the same bytes as the line and underline printed whole.
void PrintLongHeadline(Door& door, const DoorColor& c, LongLineText text) {
    Print(door, c.white + " ");
    for (;;) {
        const std::string_view stretch = Trapped(door, [&] { return text.Next(); });
        if (stretch.empty()) break;
        Print(door, stretch);
    }
    Print(door, kLineBreak);
    // Cut short behind the lock's back, the line may have come out short or empty.
    const std::uint64_t length = text.Length();
    if (length == 0) return;
    if (length <= HeadlineBoard::kHeldLineBytes) {
        PrintLine(door, c.blue + Underline(static_cast<std::size_t>(length)));
        return;
    }
    const std::string hyphens(HeadlineBoard::kHeldLineBytes, '-');
    Print(door, c.blue + "[");
    for (std::uint64_t left = length - 2; left > 0;) {
        const std::size_t stretch =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, hyphens.size()));
        Print(door, std::string_view(hyphens).substr(0, stretch));
        left -= stretch;
    }
    PrintLine(door, "--]");
}

}  // namespace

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
    // deny-write; the screen is printed once the file is closed again, unless a line too long
    // to hold is among them: that one is read as it is sent, with the file still open.
    std::unique_ptr<FileReader> file;
    std::vector<ScreenLine> headlines;
    Trapped(door, [&] {
        file = door.platform.files.OpenRead(kHeadlineFile, Sharing::DenyWrite);
        board.Refill(*file);
        board.StartScreen(door.platform.clock.ReadTimeOfDayTicks());
        headlines = board.DrawScreen(*file, 5);
    });
    const auto held = [](const ScreenLine& headline) { return headline.line.held; };
    if (std::all_of(headlines.begin(), headlines.end(), held)) file.reset();
    NewLines(door, 1);

    for (const ScreenLine& headline : headlines) {
        // Lines without text show as a blank each and do not count.
        for (std::size_t i = 0; i < headline.emptyBefore; ++i) PrintLine(door, c.white + " ");
        const HeadlineText& line = headline.line;
        if (!line.HasText()) continue;
        if (line.held) {
            PrintLine(door, c.white + " " + line.text);
            PrintLine(door, c.blue + Underline(line.text.size()));
        } else {
            PrintLongHeadline(door, c, board.SendLongLine(*file, line));
        }
    }
    file.reset();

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
