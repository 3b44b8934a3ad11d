// A change of the wall clock during a visit (summer time starting or ending): the caller's time,
// the inactivity count and the pauses keep to the steady count, while the draw of headlines and
// the date follow the time of day.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/visit.h"

namespace zel::test {
namespace {

constexpr std::int64_t kOneHourTicks = 65543;  // an hour of the BIOS count

std::string HeadlineLines(const std::string& sent) {
    std::string shown;
    for (std::size_t pos = 0; (pos = sent.find("\r\n Headline number ", pos)) != std::string::npos; ++pos) {
        shown += sent.substr(pos + 2, sent.find("\r\n", pos + 2) - pos - 2) + "|";
    }
    return shown;
}

std::string Numbers(int count) {
    std::string lines;
    for (int i = 1; i <= count; ++i) lines += "Headline number " + std::to_string(i) + "\r\n";
    return lines;
}

TEST(ClockChange, WallClockSetForwardOrBackMovesNoLimitAndNoInactivityMark) {
    struct Row {
        const char* name;
        std::int64_t shift;
    };
    for (const Row row : {Row{"clocks go forward", kOneHourTicks}, Row{"clocks go back", -kOneHourTicks}}) {
        VisitHarness visit;
        visit.keys().Type("y");  // cuts the intro; the first prompt waits
        std::string before, after;
        const std::uint32_t start = visit.test.clock.ticks;
        visit.keys().At(start + 18 * 10, [&] {
            before = RowText(visit.Screen(), 25).substr(71, 9);
            visit.test.clock.SetWallClock(row.shift);
        });
        // 80 clock seconds later the caller has been idle for 90 seconds, not an hour more or
        // an hour less (either of which used to hang up at once), and not yet warned.
        visit.keys().At(start + 18 * 90, [&] {
            after = RowText(visit.Screen(), 25).substr(71, 9);
            visit.keys().Type("N");
        });
        ASSERT_TRUE(visit.Run(VisitHarness::RemoteCaller("0", "45"))) << row.name;
        EXPECT_EQ(before, " 45 min. ") << row.name;
        EXPECT_EQ(after, " 44 min. ") << row.name;
        const std::string sent = visit.link().sent;
        EXPECT_TRUE(sent.ends_with("to return to BBS.\r\n\r\n\r\n\r\n"))
            << row.name << ": the caller's N must have ended the visit";
    }
}

TEST(ClockChange, HeadlinesAreDrawnByTheTimeOfDay) {
    // Two visits at the same time of day, one of them started an hour before a change of the
    // clocks: the same draw. A third an hour later by the wall clock: another draw.
    const auto drawAt = [](std::uint32_t steadyTicks, std::int64_t shift) {
        VisitHarness visit;
        visit.dir().Write("ZELGART.DAT", Numbers(500));
        visit.test.clock.ticks = steadyTicks;
        visit.test.clock.SetWallClock(shift);
        visit.keys().Type("yYN");
        EXPECT_TRUE(visit.Run(VisitHarness::RemoteCaller("0")));
        return HeadlineLines(visit.link().sent);
    };
    const std::uint32_t noon = 18 * 43200;
    const std::string atNoon = drawAt(noon, 0);
    EXPECT_FALSE(atNoon.empty());
    EXPECT_EQ(drawAt(noon - kOneHourTicks, kOneHourTicks), atNoon);
    EXPECT_NE(drawAt(noon, kOneHourTicks), atNoon);
}

}  // namespace
}  // namespace zel::test
