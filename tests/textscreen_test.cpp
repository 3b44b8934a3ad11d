// The text screen's scrolls against a flat array scrolled cell by cell: every cell numbered, a
// chain of scrolls that leaves the rows in any order behind the table, then each cell read
// back through At and Cells. The scroll of a line feed and the general one must agree. And
// runs of text stored up to their end, their count or the end of the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/textscreen.h"
#include "tests/support/plainscreen.h"

namespace zel {
namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kCols = TextScreen::kCols;

// The screen as a flat array, scrolled cell by cell as the plain interpreter of the tests
// scrolls its own.
struct FlatScreen {
    std::array<Cell, kRows * kCols> cells{};

    Cell At(int r, int c) const { return cells[static_cast<std::size_t>(r * kCols + c)]; }
    void Scroll(int lines, int upper, int left, int lower, int right, std::uint8_t fill, bool up) {
        ScrollFlatCells(cells, lines, upper, left, lower, right, Cell{' ', fill}, up);
    }
};

// A distinct cell for every place, so that a row out of place shows.
Cell Numbered(int r, int c) {
    return Cell{static_cast<std::uint8_t>(c + 32), static_cast<std::uint8_t>(r)};
}

struct Fixture {
    TextScreen screen;
    FlatScreen flat;
    Fixture() {
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                screen.Put(r, c, Numbered(r, c));
                flat.cells[static_cast<std::size_t>(r * kCols + c)] = Numbered(r, c);
            }
        }
    }
    // Through At after every scroll; through Cells(), which puts the rows back in order, only
    // at the end, so that the chain of scrolls leaves them in any order before.
    void ExpectSame(const char* name, int step) const {
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                ASSERT_EQ(screen.At(r, c), flat.At(r, c))
                    << name << ", scroll " << step << ": row " << r << ", col " << c;
            }
        }
    }
    void ExpectSameInOrder(const char* name) const {
        const auto& ordered = screen.Cells();
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                ASSERT_EQ(ordered[static_cast<std::size_t>(r * kCols + c)], flat.At(r, c))
                    << name << ": Cells() at row " << r << ", col " << c;
            }
        }
        ExpectSame(name, -1);
    }
};

struct ScrollStep {
    int lines, upper, left, lower, right;
    bool up;
    bool asLineFeed;  // through ScrollRowsUpOne (lines 1, whole rows, up)
};

TEST(TextScreenScroll, RowsMovedThroughTheTableMatchCellByCell) {
    constexpr int kLast = kCols - 1;
    const struct {
        const char* name;
        std::vector<ScrollStep> steps;
    } table[] = {
        {"line feeds at the bottom of a 24-row window",
         {{1, 0, 0, 23, kLast, true, true}, {1, 0, 0, 23, kLast, true, true},
          {1, 0, 0, 23, kLast, true, true}}},
        {"line feeds over the whole screen", {{1, 0, 0, 24, kLast, true, true},
                                              {1, 0, 0, 24, kLast, true, true}}},
        {"a window of one row is cleared", {{1, 0, 0, 0, kLast, true, true},
                                            {1, 5, 0, 5, kLast, true, true}}},
        {"windows that do not start at the top",
         {{1, 3, 0, 17, kLast, true, true}, {1, 16, 0, 24, kLast, true, true},
          {1, 15, 0, 16, kLast, true, true}, {1, 3, 0, 17, kLast, true, false}}},
        {"line feeds mixed with the general scrolls of whole rows",
         {{1, 0, 0, 23, kLast, true, true}, {3, 2, 0, 20, kLast, false, false},
          {1, 0, 0, 23, kLast, true, true}, {5, 1, 0, 23, kLast, true, false},
          {1, 4, 0, 22, kLast, true, true}, {1, 0, 0, 24, kLast, false, false}}},
        {"line feeds, then a part of the width moved cell by cell",
         {{1, 0, 0, 23, kLast, true, true}, {1, 0, 0, 23, kLast, true, true},
          {2, 1, 10, 20, 50, true, false}, {1, 0, 0, 23, kLast, true, true},
          {1, 3, 0, 12, 78, false, false}}},
        {"rectangles partly off the screen are limited first",
         {{1, -4, 0, 40, kLast, true, true}, {1, 20, 0, 99, kLast, true, true},
          {1, 30, 0, 40, kLast, true, true}, {1, 6, 0, 2, kLast, true, true}}},
    };
    for (const auto& test : table) {
        Fixture fixture;
        std::uint64_t generation = fixture.screen.Generation();
        for (std::size_t i = 0; i < test.steps.size(); ++i) {
            const ScrollStep& s = test.steps[i];
            const auto fill = static_cast<std::uint8_t>(0x80 + i);  // no numbered cell has it
            if (s.asLineFeed) {
                fixture.screen.ScrollRowsUpOne(s.upper, s.lower, fill);
            } else if (s.up) {
                fixture.screen.ScrollUp(s.lines, s.upper, s.left, s.lower, s.right, fill);
            } else {
                fixture.screen.ScrollDown(s.lines, s.upper, s.left, s.lower, s.right, fill);
            }
            const auto flatBefore = fixture.flat.cells;
            fixture.flat.Scroll(s.lines, s.upper, s.left, s.lower, s.right, fill, s.up);
            fixture.ExpectSame(test.name, static_cast<int>(i));
            // A painter repaints only what the change count says has changed.
            if (fixture.flat.cells != flatBefore) {
                EXPECT_GT(fixture.screen.Generation(), generation) << test.name << ", scroll " << i;
            }
            generation = fixture.screen.Generation();
        }
        fixture.ExpectSameInOrder(test.name);
    }
}

// A run ends at a 0 byte.
struct EndsAtZero {
    static bool At(std::uint8_t ch) { return ch == 0; }
};

TEST(TextScreenRun, StopsAtTheEndTheCountOrTheRowAndLeavesTheCellsAfterAsTheyWere) {
    constexpr std::size_t kText = 40;
    constexpr std::size_t kNoEnd = kText;
    for (const int col : {0, 1, 47, 63, 64, 65, 79}) {
        for (const std::size_t end : {std::size_t{0}, std::size_t{1}, std::size_t{15},
                                      std::size_t{16}, std::size_t{17}, std::size_t{39}, kNoEnd}) {
            for (const std::size_t count : {std::size_t{1}, std::size_t{15}, std::size_t{16},
                                            std::size_t{17}, std::size_t{33}, kText}) {
                std::array<std::uint8_t, kText> text{};
                for (std::size_t i = 0; i < kText; ++i) {
                    text[i] = static_cast<std::uint8_t>(i == end ? 0 : 'a' + i % 26);
                }
                Fixture fixture;
                const std::size_t stored = fixture.screen.PutRunUntil<EndsAtZero>(
                    3, col, text.data(), count, 0x1E);
                const std::size_t expected =
                    std::min({count, end, static_cast<std::size_t>(kCols - col)});
                const auto where = ::testing::Message()
                                   << "col " << col << ", end " << end << ", count "
                                   << count;
                ASSERT_EQ(stored, expected) << where;
                for (int c = 0; c < kCols; ++c) {
                    const auto i = static_cast<std::size_t>(c - col);
                    const bool inRun = c >= col && i < expected;
                    const Cell want = inRun ? Cell{text[i], 0x1E} : Numbered(3, c);
                    ASSERT_EQ(fixture.screen.At(3, c), want) << where << ": col " << c;
                }
                ASSERT_EQ(fixture.screen.At(4, 0), Numbered(4, 0)) << where;
            }
        }
    }
}

}  // namespace
}  // namespace zel
