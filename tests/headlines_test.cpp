// The headline board (draw, record of shown numbers, refill), the headline screen's text and
// the adding of a headline: filter, lengths, confirmation, rejection and the bytes appended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>
#include <string>

#include "door/addheadline.h"
#include "door/headlines.h"
#include "tests/support/process.h"
#include "tests/support/visit.h"

namespace zel::test {
namespace {

std::string Lines(int count, const std::string& prefix = "Headline number ") {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += prefix + std::to_string(i) + "\r\n";
    return bytes;
}

TEST(Underline, LengthRule) {
    const struct {
        std::size_t length;
        std::string expected;
    } rows[] = {{10, "[--------" "--]"}, {1, "["}, {2, "[--]"}, {5, "[-----]"}};
    for (const auto& row : rows) {
        EXPECT_EQ(Underline(row.length), row.expected) << "length " << row.length;
    }
    EXPECT_EQ(Underline(10).size(), 12u);
}

TEST(HeadlineTitle, DateAsMonthDayYear) {
    EXPECT_EQ(HeadlineTitle(CalendarDate{2027, 3, 9}),
              "                  HEADLINES FROM THE DAY BEFORE 03-09-2027");
}

// A board over a data file held in memory: each Refill takes a fresh file, handed over by the
// reader in pieces of at most `piece` bytes (0: as much as the board asks for).
class BoardOverBytes {
public:
    void Refill(std::string bytes, std::size_t piece = 0) {
        file = std::make_unique<BytesReader>(std::move(bytes), piece);
        board.Refill(*file);
    }
    std::size_t LineCount() const { return board.LineCount(); }
    // The line's text, held or read as it would be sent.
    std::string Line(std::size_t number) { return Text(board.Line(*file, number)); }
    HeadlineText Headline(std::size_t number) { return board.Line(*file, number); }
    void StartScreen(std::uint32_t seed) { board.StartScreen(seed); }
    std::size_t Draw() { return board.Draw(*file); }
    std::string DrawnLine() { return Text(board.Drawn()); }
    std::vector<ScreenLine> DrawScreen(int count) { return board.DrawScreen(*file, count); }
    BytesReader& Reader() { return *file; }

    std::string Text(const HeadlineText& line) {
        if (line.held) return line.text;
        LongLineText text = board.SendLongLine(*file, line);
        std::string all;
        for (std::string_view stretch; !(stretch = text.Next()).empty();) all += stretch;
        EXPECT_EQ(text.Length(), all.size());
        return all;
    }
    bool Shown(std::size_t number) const { return board.Shown(number); }

private:
    HeadlineBoard board;
    std::unique_ptr<BytesReader> file;
};

TEST(HeadlineBoard, RefillTakesCrLfAndLoneLfLines) {
    BoardOverBytes board;
    board.Refill("one\r\ntwo\nthree");
    ASSERT_EQ(board.LineCount(), 3u);
    EXPECT_EQ(board.Line(1), "one");
    EXPECT_EQ(board.Line(2), "two");
    EXPECT_EQ(board.Line(3), "three");
    board.Refill("");
    EXPECT_EQ(board.LineCount(), 0u);
}

TEST(HeadlineBoard, NeverDrawsANumberTwiceAndEndsWhenUsedUp) {
    BoardOverBytes board;
    board.Refill(Lines(12));
    std::set<std::size_t> seen;
    for (int screen = 0; screen < 3; ++screen) {
        board.StartScreen(1234);  // the same seed each screen must still give new numbers
        for (int i = 0; i < 5; ++i) {
            const std::size_t n = board.Draw();
            if (n == 0) break;
            EXPECT_TRUE(seen.insert(n).second) << "number " << n << " drawn twice";
        }
    }
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(board.Draw(), 0u);
}

TEST(HeadlineBoard, EmptyLinesAreDrawnOnceAndDoNotKeepTheDrawGoing) {
    BoardOverBytes board;
    board.Refill("\r\nonly one\r\n\r\n");
    board.StartScreen(7);
    std::set<std::size_t> drawn;
    for (std::size_t n; (n = board.Draw()) != 0;) drawn.insert(n);
    EXPECT_TRUE(drawn.count(2));
    EXPECT_EQ(board.Draw(), 0u);
}

TEST(HeadlineBoard, LinesAddedLaterCanStillBeDrawn) {
    BoardOverBytes board;
    board.Refill(Lines(100000));
    board.StartScreen(99);
    for (int i = 0; i < 5; ++i) EXPECT_NE(board.Draw(), 0u);
    board.Refill(Lines(100000) + "The very last headline\r\n");
    EXPECT_EQ(board.LineCount(), 100001u);
    EXPECT_FALSE(board.Shown(100001));
    // Every number stays drawable: drain the board and find the newest among them.
    bool newestDrawn = false;
    for (std::size_t n; (n = board.Draw()) != 0;) newestDrawn |= n == 100001;
    EXPECT_TRUE(newestDrawn);
}

// The numbers a seed draws from a file, one screen after another and after the file has
// shrunk: the figures the draw has always given for these seeds, so that a change to how the
// board finds its lines cannot change which headlines a caller reads.
TEST(HeadlineBoard, SeedsDrawTheNumbersTheyAlwaysDrew) {
    std::string bytes;
    for (int i = 1; i <= 5000; ++i) {
        bytes += (i % 7 == 0 ? std::string() : "Headline number " + std::to_string(i)) + "\r\n";
    }
    const struct {
        std::uint32_t seed;
        bool halved;  // the file cut to its first half before the screen
        std::vector<std::size_t> numbers;
    } screens[] = {
        {1234, false, {4737, 262, 4872, 4727, 929, 4743, 4410, 4717, 448, 3749, 4742, 562}},
        {65543, false, {832, 3908, 2624, 4499, 2353, 2481, 851, 1162, 1927, 549, 4466, 4809}},
        {7, true, {1905, 2397, 296, 2251, 357, 139, 2101, 2274, 652, 1811, 1907, 1505}},
    };
    BoardOverBytes board;
    board.Refill(bytes);
    for (const auto& screen : screens) {
        if (screen.halved) board.Refill(bytes.substr(0, bytes.size() / 2), 4096);
        board.StartScreen(screen.seed);
        std::vector<std::size_t> drawn;
        for (std::size_t i = 0; i < screen.numbers.size(); ++i) drawn.push_back(board.Draw());
        EXPECT_EQ(drawn, screen.numbers) << "seed " << screen.seed;
    }
}

// Lines falling across the reads of the pass, down to a byte at a time: the same lines, the
// same text, and the draw ending exactly when the lines with text are used up.
TEST(HeadlineBoard, LinesAcrossReadsAreFoundWhole) {
    const std::string files[] = {
        "one\r\ntwo\nthree",
        "\r\n\n\r\r\n\rx\r\n\r",
        "a\nb\r\n\r\nlonger line here\r\n\n",
        "\r",
        "x",
        "no end\r",
    };
    for (const std::string& bytes : files) {
        std::vector<std::string> expected;
        for (std::size_t pos = 0; pos < bytes.size();) {
            std::size_t end = bytes.find('\n', pos);
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            expected.push_back(line);
            pos = end + 1;
        }
        const std::size_t withText = static_cast<std::size_t>(
            std::count_if(expected.begin(), expected.end(), [](auto& l) { return !l.empty(); }));
        for (std::size_t piece : {1, 2, 3, 5, 0}) {
            const std::string name = Printable(bytes) + " in pieces of " + std::to_string(piece);
            BoardOverBytes board;
            board.Refill(bytes, piece);
            ASSERT_EQ(board.LineCount(), expected.size()) << name;
            for (std::size_t n = 1; n <= expected.size(); ++n) {
                EXPECT_EQ(board.Line(n), expected[n - 1]) << name << ", line " << n;
            }
            board.StartScreen(11);
            std::size_t textDrawn = 0;
            while (board.Draw() != 0) {
                if (!board.DrawnLine().empty()) ++textDrawn;
            }
            EXPECT_EQ(textDrawn, withText) << name;
        }
    }
}

TEST(HeadlineBoard, DrawIsRoughlyUniform) {
    int counts[10] = {};
    for (std::uint32_t seed = 0; seed < 5000; ++seed) {
        BoardOverBytes board;
        board.Refill(Lines(10));
        board.StartScreen(seed);
        ++counts[board.Draw() - 1];
    }
    for (int count : counts) EXPECT_NEAR(count, 500, 120);
}

// A hostile data file of nothing but line ends: the board holds none of its lines, only where
// every so many begin, so it costs a few kilobytes beside the file (a string per line cost 40
// times the file, and the file's bytes themselves once).
TEST(HeadlineBoard, AFileOfLineEndsCostsTheBoardOnlyItsIndex) {
    const auto peakKilobytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    constexpr std::size_t kBytes = 50u << 20;
    std::string bytes(kBytes, '\n');
    bytes.replace(kBytes / 2, 6, "middle");
    const long before = peakKilobytes();
    BoardOverBytes board;
    board.Refill(std::move(bytes));
    board.StartScreen(5);
    EXPECT_NE(board.Draw(), 0u);
    const long grown = peakKilobytes() - before;
    EXPECT_EQ(board.LineCount(), kBytes - 6);
    EXPECT_EQ(board.Line(kBytes / 2 + 1), "middle");
    EXPECT_EQ(board.Line(kBytes - 6), "");
    EXPECT_LT(grown, 1024) << "kilobytes beyond the file's bytes";
}

TEST(HeadlineBoard, LinesFoundAcrossBlocksAndAfterTheFileShrinks) {
    BoardOverBytes board;
    // Enough lines for the index to fill and thin out several times, read in odd pieces.
    board.Refill(Lines(300000), 4093);
    for (std::size_t n : {1u, 16u, 17u, 8192u, 8193u, 16385u, 65536u, 65537u, 299999u, 300000u}) {
        EXPECT_EQ(board.Line(n), "Headline number " + std::to_string(n)) << n;
    }
    board.Refill(Lines(5000));
    for (std::size_t n : {1u, 1023u, 1024u, 1025u, 2048u, 4999u, 5000u}) {
        EXPECT_EQ(board.Line(n), "Headline number " + std::to_string(n)) << n;
    }
    board.StartScreen(3);
    std::set<std::size_t> seen;
    for (int i = 0; i < 3000; ++i) seen.insert(board.Draw());
    EXPECT_EQ(seen.size(), 3000u);
    // Cut by hand to 2000 lines and grown again: the record still holds every number shown,
    // so only numbers never shown are drawn, and none past the end.
    board.Refill(Lines(2000));
    board.Refill(Lines(2100));
    for (std::size_t n; (n = board.Draw()) != 0;) {
        EXPECT_LE(n, 2100u);
        EXPECT_TRUE(seen.insert(n).second) << n;
    }
    for (std::size_t n = 1; n <= 2100; ++n) EXPECT_TRUE(board.Shown(n)) << n;
}

// Lines without text drawn one after another come as one run before the line that ends it,
// however many there are: a screen of a file of line ends costs a few entries.
TEST(HeadlineBoard, LinesWithoutTextComeAsRuns) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += i % 2 == 0 ? "\r\n" : "\n";
    bytes += "The one with text\r\n\r\n";
    BoardOverBytes board;
    board.Refill(bytes);
    board.StartScreen(21);
    const std::vector<ScreenLine> screen = board.DrawScreen(5);
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_GT(screen[0].emptyBefore, 0u);
    EXPECT_EQ(screen[0].line.text, "The one with text");
    std::size_t shown = 0;
    for (std::size_t n = 1; n <= board.LineCount(); ++n) shown += board.Shown(n) ? 1 : 0;
    EXPECT_EQ(shown, screen[0].emptyBefore + 1);
}

TEST(ForbiddenWords, FilterOnTheUpperCasedText) {
    const struct {
        const char* headline;
        bool rejected;
    } rows[] = {
        {"Ass at the very start passes", false},
        {"The assistant is here", true},
        {"An ASSET manager", true},
        {"Mother fucker here", true},
        {"Nothing wrong here", false},
        {"class dismissed", false},
        {"We are shitheads", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(HasForbiddenWord(row.headline), row.rejected) << row.headline;
    }
}

TEST(WithoutControlCharacters, DropsCodesBelow32And127) {
    EXPECT_EQ(WithoutControlCharacters("a\nb\fc\a\x7f" "d\x1b[2J"), "abcd[2J");
    EXPECT_EQ(WithoutControlCharacters("Caf\x82 \xdb"), "Caf\x82 \xdb");
}

// --- The screens, through a whole visit ---

// Every visit here cuts the intro short with a "y" first; the first prompt then needs its own
// answer, so the keys of each test start with that answer.
class HeadlineVisit : public ::testing::Test {
protected:
    VisitHarness visit;
    void SetUp() override {
        visit.dir().Write("ZELGART.DAT", Lines(12));
        visit.keys().Type("y");
    }
    std::string Sent() { return visit.link().sent; }
};

// A data file of one line, of every length about the most the board holds: the caller gets
// the line after its blank and an underline of its length, the same bytes whether the line was
// held or sent from the file a stretch at a time, with the CR of its CR LF left out wherever
// it falls between two stretches.
TEST(HeadlineScreen, LinesOfEveryLengthReachTheCallerWithTheirUnderline) {
    constexpr std::size_t kHeld = HeadlineBoard::kHeldLineBytes;
    constexpr std::size_t kStretch = kHeld - 1;  // what one read of a long line gives at most
    const auto text = [](std::size_t length) {
        std::string bytes(length, ' ');
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
        return bytes;
    };
    const struct {
        const char* name;
        std::string line;  // what the caller is shown
        std::string end;   // what follows it in the file
    } rows[] = {
        {"one character", "x", "\r\n"},
        {"ten characters", text(10), "\r\n"},
        {"one short of the most held", text(kHeld - 1), "\r\n"},
        {"the most held", text(kHeld), "\r\n"},
        {"the most held, a lone LF", text(kHeld), "\n"},
        {"the most held, no line end", text(kHeld), ""},
        {"the most held, a CR ending the file", text(kHeld), "\r"},
        {"one more than held", text(kHeld + 1), "\r\n"},
        {"one more than held, no line end", text(kHeld + 1), ""},
        {"two more than held, a CR ending the file", text(kHeld + 2), "\r"},
        {"three stretches and some", text(3 * kStretch + 5), "\n"},
        {"a CR ending the first stretch, inside the line", text(kStretch - 1) + "\r" + text(9), "\r\n"},
        {"the CR of CR LF ending a stretch", text(2 * kStretch - 1), "\r\n"},
        {"the CR of CR LF ending a stretch, at the end of the file", text(2 * kStretch - 1), "\r"},
        {"a CR kept before the line end's", text(kHeld + 5) + "\r", "\r\n"},
        {"a stretch of CRs", text(kStretch - 3) + std::string(kStretch + 7, '\r') + "z", "\r\n"},
    };
    const std::string rule = "\x1b[34m                  ----------------------------------------\r\n";
    for (const auto& row : rows) {
        VisitHarness visit;
        visit.dir().Write("ZELGART.DAT", row.line + row.end);
        visit.keys().Type("yYN");  // the intro cut short, the first prompt, the menu
        ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller())) << row.name;
        const std::string sent = visit.link().sent;
        const std::size_t start = sent.find(rule + "\r\n");
        ASSERT_NE(start, std::string::npos) << row.name;
        const std::size_t length = row.line.size();
        const std::string underline =
            length == 1 ? "[" : "[" + std::string(length - 2, '-') + "--]";
        const std::string expected = rule + "\r\n\x1b[37m " + row.line + "\r\n\x1b[34m" + underline +
                                     "\r\n\r\n\x1b[36mPress {";
        const std::string got = sent.substr(start, expected.size());
        EXPECT_TRUE(got == expected) << row.name << ": differs from byte "
                                     << std::mismatch(got.begin(), got.end(), expected.begin(),
                                                      expected.end()).first - got.begin()
                                     << " of " << expected.size();
    }
}

TEST_F(HeadlineVisit, ScreenLayoutWithColour) {
    visit.keys().Type("YN");
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    const std::string sent = Sent();
    const std::string block =
        "\x1b[0m\x1b[2J\x1b[H\x1b[1m\r\n\r\n\x1b[34m                  ----------------------------------------\r\n"
        "\x1b[33m                  HEADLINES FROM THE DAY BEFORE 12-20-2026\r\n"
        "\x1b[34m                  ----------------------------------------\r\n\r\n\x1b[37m Headline number ";
    EXPECT_NE(sent.find(block), std::string::npos);
    const std::string menu =
        "\r\n\x1b[36mPress {\x1b[33mY\x1b[36m} for \x1b[33mmore\x1b[36m Headlines {\x1b[33mN"
        "\x1b[36m} to return to BBS {\x1b[33mA\x1b[36m} Add your own Headline.";
    EXPECT_NE(sent.find(menu), std::string::npos);
}

TEST_F(HeadlineVisit, TwoScreensShowTenDifferentHeadlines) {
    visit.keys().Type("YYN");
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("0")));
    std::set<std::string> shown;
    int lines = 0;
    const std::string sent = Sent();
    for (std::size_t pos = 0; (pos = sent.find("\r\n Headline number ", pos)) != std::string::npos; ++pos) {
        const std::size_t end = sent.find("\r\n", pos + 2);
        shown.insert(sent.substr(pos + 2, end - pos - 2));
        ++lines;
    }
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(shown.size(), 10u);
}

TEST_F(HeadlineVisit, AddingAHeadlineStoresItAsTyped) {
    visit.keys().Type("YA");
    visit.keys().Type("Big News Today\rY");
    visit.keys().Type("N");
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    EXPECT_EQ(visit.dir().Read("ZELGART.DAT"), Lines(12) + "Big News Today\r\n");
    EXPECT_NE(Sent().find("\x1b[32m>\x1b[44m\x1b[37m" + std::string(78, ' ') + "\x1b[78D"),
              std::string::npos);
}

TEST_F(HeadlineVisit, LengthRulesAndConfirmation) {
    const struct {
        const char* name;
        const char* keys;
        std::string appended;
    } rows[] = {
        {"four characters are not stored", "Abcd\rY", ""},
        {"five characters are stored", "Abcde\rY", "Abcde\r\n"},
        {"an empty headline stores nothing", "\rY", ""},
        {"N asks again", "First\rNSecond\rY", "Second\r\n"},
        {"control characters are dropped first", "Ab\acd\x0e" "e\rY", "Abcde\r\n"},
        {"DEL takes the last one back", "Abcdx\x7f" "e\rY", "Abcde\r\n"},
        {"four after dropping controls", "Ab\acd\rY", ""},
    };
    for (const auto& row : rows) {
        VisitHarness one;
        one.dir().Write("ZELGART.DAT", Lines(12));
        one.keys().Type("yYA");
        one.keys().Type(row.keys);
        one.keys().Type("N");
        ASSERT_TRUE(one.Run(VisitHarness::RemoteCaller())) << row.name;
        EXPECT_EQ(one.dir().Read("ZELGART.DAT"), Lines(12) + row.appended) << row.name;
    }
}

TEST_F(HeadlineVisit, RejectionScreenWaitsForAKeyAndStoresNothing) {
    visit.keys().Type("YA");
    visit.keys().Type("My assistant did it\rY");
    visit.keys().Type("xN");  // x: any key leaves the rejection screen; N at the menu
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    EXPECT_EQ(visit.dir().Read("ZELGART.DAT"), Lines(12));
    const std::string rejection =
        "\x1b[0m\x1b[2J\x1b[H\x1b[1m\r\n\x1b[31mCome on! There may be young ones about who might read the words you are\r\n"
        "\x1b[31musing! Please be a little more careful........\r\n\r\n"
        "\x1b[37mPress any key to continue......\r\n";
    const std::size_t at = Sent().find(rejection);
    ASSERT_NE(at, std::string::npos);
    // The next screen after the key is a fresh headline screen.
    EXPECT_NE(Sent().find("HEADLINES FROM THE DAY BEFORE", at), std::string::npos);
}

TEST_F(HeadlineVisit, AppendAddsTheMissingLineEnd) {
    visit.dir().Write("ZELGART.DAT", "Old headline without end");
    visit.keys().Type("YA");
    visit.keys().Type("Fresh headline\rY");
    visit.keys().Type("N");
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    EXPECT_EQ(visit.dir().Read("ZELGART.DAT"), "Old headline without end\r\nFresh headline\r\n");
}

TEST_F(HeadlineVisit, ShortFileShowsWhatRemainsAndGoesOnToTheMenu) {
    visit.dir().Write("ZELGART.DAT", "Only one headline\r\n\r\n");
    visit.keys().Type("YYN");
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("0")));
    const std::string sent = Sent();
    std::size_t count = 0;
    for (std::size_t pos = 0; (pos = sent.find(" Only one headline\r\n", pos)) != std::string::npos; ++pos) {
        ++count;
    }
    EXPECT_EQ(count, 1u);
    EXPECT_NE(sent.find("Add your own Headline."), std::string::npos);
}

// Whatever the data file holds, the screen shows what it can and the menu follows.
TEST_F(HeadlineVisit, OddDataFilesStillReachTheMenu) {
    std::string binary;
    for (std::uint32_t i = 0; i < 300000; ++i) binary.push_back(static_cast<char>(i * 7919 % 251));
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;  // a line the screen must show, or "" for none
    } rows[] = {
        {"an empty file", "", ""},
        {"line ends only", "\r\n\n\r\n\r", ""},
        {"NUL bytes without a line end", std::string(5000, '\0'), " " + std::string(5000, '\0')},
        {"binary bytes", binary, ""},
        {"a lone CR inside a line is kept", "one\rtwo\r\n", " one\rtwo\r\n"},
    };
    for (const auto& row : rows) {
        VisitHarness one;
        one.dir().Write("ZELGART.DAT", row.bytes);
        one.keys().Type("yYN");
        ASSERT_TRUE(one.Run(VisitHarness::RemoteCaller("0"))) << row.name;
        const std::string sent = one.link().sent;
        const std::size_t title = sent.find("HEADLINES FROM THE DAY BEFORE");
        ASSERT_NE(title, std::string::npos) << row.name;
        EXPECT_NE(sent.find("} Add your own Headline.", title), std::string::npos) << row.name;
        if (!row.shown.empty()) {
            EXPECT_NE(sent.find(row.shown, title), std::string::npos) << row.name;
        }
    }
}

TEST_F(HeadlineVisit, MissingDataFileReturnsToTheBbs) {
    std::filesystem::remove(visit.dir().path() / "ZELGART.DAT");
    visit.keys().Type("Y");
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    EXPECT_EQ(Sent().find("Add your own Headline."), std::string::npos);
    EXPECT_NE(visit.door.supervision.ErrorReason().find("ZELGART.DAT"), std::string::npos);
}

// A node reading the data file while this one appends: the code 70 message, the C prompt,
// and one retry after C, once the reader has let go.
TEST_F(HeadlineVisit, LockedDataFileIsRetriedAfterC) {
    const std::string path = (visit.dir().path() / "ZELGART.DAT").string();
    const int holder = open(path.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    struct flock lock{};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);

    visit.keys().Type("YA");
    visit.keys().Type("Stored once\rY");
    // The append meets the lock and waits at the C prompt; release it, then press C.
    bool released = false;
    visit.keys().Type("x");  // not C: ignored by the prompt
    visit.test.keyboard.PressAt(visit.test.clock.ticks + 200, BiosKey{'c', 0, false});
    visit.keys().At(visit.test.clock.ticks + 100, [&] {
        lock.l_type = F_UNLCK;
        fcntl(holder, F_OFD_SETLK, &lock);
        released = true;
    });
    visit.test.keyboard.PressAt(visit.test.clock.ticks + 300, BiosKey{'N', 0, false});
    ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller()));
    close(holder);
    EXPECT_TRUE(released);
    const std::string message =
        "Error 70. NetWork seems to be backing up. Lets try again..\r\n\r\nPress {C} to {C}continue........";
    const std::string sent = Sent();
    EXPECT_NE(sent.find(message), std::string::npos);
    EXPECT_EQ(visit.dir().Read("ZELGART.DAT"), Lines(12) + "Stored once\r\n");
}

}  // namespace
}  // namespace zel::test
