// zelmon's pictures as pure functions: the list's columns on terminals of every width, the plain
// table of --list, and the attached view's tag and notice over the door's status row.
#include <gtest/gtest.h>

#include "monitor/attachview.h"
#include "monitor/nodelist.h"
#include "monitor/plainlist.h"

namespace zel::zelmon {
namespace {

std::string FieldsOf(const std::vector<ListColumn>& columns) {
    std::string names;
    for (const ListColumn& column : columns) names += (names.empty() ? "" : " ") + FieldName(column.field);
    return names;
}

TEST(ZelmonList, ColumnsFitEveryWidthFromFortyAndKeepTheWholeTableOnEighty) {
    struct Case {
        int width;
        const char* fields;
        int callerWidth;
    };
    for (const Case& c : {Case{80, "Node Caller Speed Left Doing Idle", 22},
                          Case{79, "Node Caller Left Doing Idle", 22},
                          Case{60, "Node Caller Left Doing Idle", 19},
                          Case{50, "Node Caller Left Doing", 16},
                          Case{40, "Node Caller Left Doing", 14}}) {
        SCOPED_TRACE(c.width);
        const auto columns = ListColumns(c.width);
        EXPECT_EQ(FieldsOf(columns), c.fields);
        EXPECT_LE(columns.back().col + columns.back().width, c.width);
        for (std::size_t i = 1; i < columns.size(); ++i) {
            EXPECT_GT(columns[i].col, columns[i - 1].col + columns[i - 1].width);  // a blank between
        }
        EXPECT_EQ(columns[1].width, c.callerWidth);
    }
    // On 80 columns, where the list always stood.
    const auto whole = ListColumns(80);
    EXPECT_EQ(whole[1].col, 7);
    EXPECT_EQ(whole[2].col, 30);
    EXPECT_EQ(whole[5].col, 73);
}

ListedNode Node(int number, std::string caller) {
    ListedNode node;
    node.status.node = number;
    node.status.caller = std::move(caller);
    node.status.connection = "38400 Baud";
    node.status.minutesLeft = 5;
    node.status.activity = CallerActivity::Chat;
    node.status.idleSeconds = -1;
    return node;
}

TEST(ZelmonList, ThePlainTableAlignsItsColumnsAndCarriesNoControlCode) {
    const auto now = std::chrono::steady_clock::now();
    // A name with a PC letter and an escape sequence in it, as a drop file might hold.
    const std::string table =
        PlainNodeTable({Node(2, "Ann Caller"), Node(12, "J\x94rg \x1b[2J")}, now, true);
    const std::string first = "Node  Caller      Speed       Left  Doing  Idle\n"
                              "   2  Ann Caller  38400 Baud     5  chat      -\n";
    ASSERT_EQ(table.substr(0, first.size()), first);
    const std::string last = table.substr(first.size());
    EXPECT_EQ(last.substr(0, 12), "  12  J\xc3\xb6rg ");
    EXPECT_EQ(last.find('\x1b'), std::string::npos) << last;
    EXPECT_TRUE(last.ends_with(" 38400 Baud     5  chat      -\n")) << last;
    // Without UTF-8, the stand-ins; the columns as wide as their widest entry.
    EXPECT_EQ(PlainNodeTable({Node(12, "J\x94rg")}, now, false),
              "Node  Caller  Speed       Left  Doing  Idle\n"
              "  12  J?rg    38400 Baud     5  chat      -\n");
}

TEST(ZelmonAttachedView, TheTagSaysWhoHoldsTheKeysBeforeTheTimeField) {
    TextScreen door;
    for (int col = 0; col < TextScreen::kCols; ++col) door.Put(24, col, Cell{' ', 0x1B});
    door.Put(24, 72, Cell{'6', 0x1B});
    door.SetCursor(5, 9);
    struct Case {
        bool hasKeys, noMonitor, doorTerminal;
        const char* tag;
    };
    for (const Case& c : {Case{true, false, false, "[keys: here]"}, Case{false, false, true, "[keys: another]"},
                          Case{false, true, true, "[keys: door]"}, Case{false, true, false, "[keys: nobody]"}}) {
        monitor::NodeStatus status;
        status.hasKeys = c.hasKeys;
        status.keysWithNoMonitor = c.noMonitor;
        status.doorTerminal = c.doorTerminal;
        TextScreen shown;
        ComposeAttachedView(door, status, "", shown);
        std::string row;
        for (int col = 0; col < TextScreen::kCols; ++col) row.push_back(static_cast<char>(shown.At(24, col).ch));
        const std::string tag = c.tag;
        EXPECT_EQ(row.substr(71 - tag.size(), tag.size()), tag);
        EXPECT_EQ(row.substr(71), " 6" + std::string(7, ' '));
        EXPECT_EQ(shown.At(24, 70).attr, 0x1F);  // bright white on the row's blue
        EXPECT_EQ(shown.CursorRow(), 5);
        EXPECT_EQ(shown.CursorCol(), 9);
    }
    // No status yet: the door's screen as it is; a notice: across the whole row.
    TextScreen shown;
    ComposeAttachedView(door, std::nullopt, "", shown);
    EXPECT_TRUE(shown.Cells() == door.Cells());
    ComposeAttachedView(door, monitor::NodeStatus{}, "Taken", shown);
    EXPECT_EQ(shown.At(24, 1).ch, 'T');
    EXPECT_EQ(shown.At(24, 79).attr, 0x4F);
    EXPECT_EQ(shown.At(24, 72).ch, ' ');
}

}  // namespace
}  // namespace zel::zelmon
