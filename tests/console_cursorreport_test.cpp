// Finding the terminal's answer to the cursor query among the bytes read after the command
// interpreter, which may hold keys typed meanwhile or a broken answer.
#include <gtest/gtest.h>

#include "platform/cursorreport.h"

namespace zel {
namespace {

TEST(CursorReport, FoundAmongOtherBytes) {
    struct Row {
        const char* name;
        std::string bytes;
        bool found;
        std::size_t start, length;
        int row, col;
    };
    const Row rows[] = {
        {"plain answer", "\x1b[12;7R", true, 0, 7, 12, 7},
        {"after typed keys", "ab\x1b[1;1R", true, 2, 6, 1, 1},
        {"before typed keys", "\x1b[25;80Rxy", true, 0, 8, 25, 80},
        {"after a cursor key", "\x1b[A\x1b[3;4R", true, 3, 6, 3, 4},
        {"incomplete", "\x1b[12;7", false, 0, 0, 0, 0},
        {"no column", "\x1b[12R", false, 0, 0, 0, 0},
        {"zero row", "\x1b[0;5R", false, 0, 0, 0, 0},
        {"too many digits", "\x1b[123456;1R", false, 0, 0, 0, 0},
        {"nothing", "", false, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const auto report = FindCursorReport(row.bytes);
        ASSERT_EQ(report.has_value(), row.found) << row.name;
        if (!report) continue;
        EXPECT_EQ(report->start, row.start) << row.name;
        EXPECT_EQ(report->length, row.length) << row.name;
        EXPECT_EQ(report->row, row.row) << row.name;
        EXPECT_EQ(report->col, row.col) << row.name;
    }
}

}  // namespace
}  // namespace zel
