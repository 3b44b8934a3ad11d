// The installer's setup form: the drawn form cell by cell against a golden screen, values that
// run on past their box, the field editors, every key of the form loop, the time-limit rule, and
// the save with its closing screen, over a scripted keyboard and real files in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "installer/consolekeys.h"
#include "installer/pcconsole.h"
#include "installer/setupform.h"
#include "shared/setupfile.h"
#include "tests/support/fakes.h"

namespace zel {
namespace {

using test::AttrAt;
using test::RowText;

// The form with John, Smith, an empty reserved line and 45; frame characters as their glyphs.
const char* const kGoldenText[24] = {
    " ╔════════════════════════════════════════════════════════════════════════════╗ ",
    " ║                   Zelgarth ver 6.01 Installation Routine                   ║ ",
    " ╠════════════════════════════════════════════════════════════════════════════╣ ",
    " ║                 Press Letter A-G to Edit or Q to Quit/Save                 ║ ",
    " ║                                                                            ║ ",
    " ║    ╔╦════════════════════════════════════════════════════════════════╦╗    ║ ",
    " ║    ║║ [A] NOTHING  : This Space Reserved For Future Version          ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ║║ [B] SysOp First Name : John                                    ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ║║ [C] SysOp Last Name  : Smith                                   ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ║║ [D] NOTHING HERE     : RESERVED                                ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ║║ [F] NOTHING HERE        : RESERVED                             ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ║║ [G] Time Limit for User (10 to 90): 45                         ║║░   ║ ",
    " ║    ║║                                                                ║║░   ║ ",
    " ║    ╚╩════════════════════════════════════════════════════════════════╩╝░   ║ ",
    " ║     ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ║ ",
    " ║                                                                            ║ ",
    " ╚════════════════════════════════════════════════════════════════════════════╝ ",
};
// The letter for each cell of kGoldenText, row for row. It shows what the text cannot, such as how
// far a value box reaches: on row 19 the two d cells of 45 are followed by six v cells, which
// makes a box of eight columns whose rest is blank in the text.
const char* const kGoldenAttrs[24] = {
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kkkkkkmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmkkkkkkkkkkkkkkkkkkk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kkkkkkcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccckkkkkk",
    "kkkkkkccccrcclllllllllllddddddddddddddddddddddddddddddddddddddvvvvvvvvccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccrcclllllllllllllllllllddddvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccrccllllllllllllllllllldddddvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccrcclllllllllllllllllllddddddddvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccrccllllllllllllllllllllllddddddddvvvvvvvvvvcccccccccccccccccccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccrcclllllllllllllllllllllllllllllllcddvvvvvvcccccccccccccccccccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbkkkkk",
    "kkkkkkkbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbkkkkk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

// One letter for each attribute of the golden screen.
const std::map<char, std::uint8_t> kAttrOfLetter = {
    {'k', 0x70},  // black on light grey
    {'m', 0x75},  // magenta on light grey
    {'c', 0x30},  // black on cyan
    {'r', 0x34},  // red on cyan
    {'l', 0x31},  // blue on cyan
    {'v', 0x71},  // blue on light grey: the value boxes
    {'d', 0x78},  // dark grey on light grey: the values
    {'b', 0x10},  // black on blue: the shadow
};

// The screen row as UTF-8, the frame's CP437 codes shown as their glyphs.
std::string RowGlyphs(const TextScreen& screen, int row) {
    static const std::map<std::uint8_t, std::string> glyphs = {
        {176, "░"}, {185, "╣"}, {186, "║"}, {187, "╗"}, {188, "╝"}, {200, "╚"},
        {201, "╔"}, {202, "╩"}, {203, "╦"}, {204, "╠"}, {205, "═"}};
    std::string text;
    for (const char ch : RowText(screen, row)) {
        const auto found = glyphs.find(static_cast<std::uint8_t>(ch));
        if (found != glyphs.end()) {
            text += found->second;
        } else {
            // Where char is signed, codes above 127 are negative and already below 32; where it is
            // unsigned, the second test catches them. Either way an unexpected code becomes one
            // '?' and the UTF-8 text stays valid.
            text.push_back(ch < 32 || static_cast<std::uint8_t>(ch) > 126 ? '?' : ch);
        }
    }
    return text;
}

std::string RowAttrLetters(const TextScreen& screen, int row) {
    std::string letters;
    for (int col = 1; col <= 80; ++col) {
        // Stays '?' for an attribute that the map lacks. No golden row contains that character, so
        // a wrong colour shows up as a mismatch at its column.
        char letter = '?';
        for (const auto& [name, attr] : kAttrOfLetter) {
            if (attr == AttrAt(screen, row, col)) letter = name;
        }
        letters.push_back(letter);
    }
    return letters;
}

// The third value is empty, yet the form shows RESERVED on its lines: that text belongs to the
// form and does not come from the values.
const SetupValues kJohn{"John", "Smith", "", "45"};

// One simulated machine for each test. Keys are scheduled first, then RunSetupForm is called and
// runs until a key or an end request finishes it, and afterwards the test looks at the snapshots,
// the screen and the scratch folder.
class SetupFormTest : public ::testing::Test {
protected:
    // Has to be declared before console, keys and nextTick: members are initialised in the order
    // of their declaration, and those three are built from this one.
    test::TestPlatform tp;
    PcConsole console{tp.screen};
    ConsoleKeys keys{tp.keyboard, tp.console, tp.timeSlice, tp.endRequests};
    std::vector<TextScreen> snapshots;

    SetupFormTest() {
        // A form left waiting with no keys to come fails the test instead of hanging it.
        tp.keyboard.At(tp.clock.ticks + 500, [] { throw std::runtime_error("waited for a key"); });
    }

    // Keys that arrive one after the other, a few ticks apart, with the screen copied while the
    // form or an editor waits for each of them.
    void TypeWaiting(std::string_view text) {
        for (const char ch : text) TypeWaiting(BiosKey{static_cast<std::uint8_t>(ch), 0, false});
    }
    // Spaces the keys three ticks apart and copies the screen one tick before each. The first key
    // comes at start + 3 with its copy at start + 2, the second at start + 6 with its copy at
    // start + 5. A copy thus shows the form after the earlier keys were handled and before its own
    // key, so snapshots[i] belongs to key i, counted from 0.
    void TypeWaiting(BiosKey key) {
        nextTick += 3;
        tp.keyboard.At(nextTick - 1, [this] { snapshots.push_back(tp.screen); });
        tp.keyboard.PressAt(nextTick, key);
    }

    // The tick of the last scheduled key. It carries on from call to call, so keys typed in
    // several pieces keep their order and their spacing.
    std::uint32_t nextTick = tp.clock.ticks;

    bool Exists(const std::string& name) const {
        return std::filesystem::exists(tp.scratch.path() / name);
    }
    // Sorted because a directory iterator gives its entries in no fixed order. The names keep
    // their case on disk, and directories are listed as well as files.
    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tp.scratch.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SetupFormTest, DrawsEveryRowOfTheFormInItsCharactersAndColours) {
    DrawForm(console, kJohn);
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(RowGlyphs(tp.screen, row), kGoldenText[row - 1]) << "row " << row;
        EXPECT_EQ(RowAttrLetters(tp.screen, row), kGoldenAttrs[row - 1]) << "row " << row;
    }
    // Row 25 is not written: it keeps the colours that were current at the clear.
    EXPECT_EQ(RowText(tp.screen, 25), std::string(80, ' '));
    EXPECT_EQ(AttrAt(tp.screen, 25, 1), 0x07);
}

// One key means one snapshot, taken while the form waits for it. The screen counts its cursor from
// 0 and the form's coordinates count from 1, hence the + 1.
TEST_F(SetupFormTest, WaitsWithTheCursorInTheShadowRowInDarkGreyOnLightGrey) {
    TypeWaiting("X");
    SetupValues values = kJohn;
    EXPECT_EQ(RunSetupForm(console, keys, tp.files, values), FormEnd::Abandoned);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].CursorRow() + 1, 22);
    EXPECT_EQ(snapshots[0].CursorCol() + 1, 71);
    EXPECT_EQ(RowGlyphs(snapshots[0], 9), kGoldenText[8]);
    // Both counters must have moved during the wait: a loop that only polled the keyboard would
    // leave the window unpainted and the processor busy.
    EXPECT_GT(tp.console.paints, 0);
    EXPECT_GT(tp.timeSlice.releases, 0);
}

// Values are not cut to their box. The name starts at column 33, which leaves 48 columns on its
// row, so 50 characters put two on the next one. The time limit starts at column 46, and its 33
// characters end at column 78, just before the outer frame at 79.
TEST_F(SetupFormTest, LongValuesRunOnPastTheirBoxOverTheFrame) {
    const std::string first(50, 'N');
    const std::string limit = "45 minutes and a good deal longer";  // 33 characters
    DrawForm(console, SetupValues{first, "Smith", "", limit});
    // 48 characters fill row 9 from column 33; the last two wrap to the start of row 10.
    EXPECT_EQ(RowText(tp.screen, 9).substr(32), std::string(48, 'N'));
    // The + 4 skips bytes, not cells: the first two cells of the golden row are a blank of one
    // byte and a frame glyph of three bytes in UTF-8. The two wrapped letters stand in their
    // place.
    EXPECT_EQ(RowGlyphs(tp.screen, 10), std::string("NN") + (kGoldenText[9] + 4));
    for (int col = 33; col <= 80; ++col) EXPECT_EQ(AttrAt(tp.screen, 9, col), 0x78) << col;
    EXPECT_EQ(AttrAt(tp.screen, 10, 2), 0x78);
    EXPECT_EQ(RowText(tp.screen, 19).substr(45, 33), limit);
    EXPECT_EQ(AttrAt(tp.screen, 19, 75), 0x78);
    EXPECT_EQ(RowText(tp.screen, 19).substr(78), std::string("\xBA "));
}

TEST_F(SetupFormTest, FieldEditorClearsItsAreaAndReadsAfterAQuestionMark) {
    struct Row {
        const char* name;
        char key;
        int row;
        int col;
        int width;
    };
    // The key, then the row, first column and width of the area its editor clears. Each area ends
    // at column 70, for example 25 + 46 - 1, 33 + 38 - 1 and 46 + 25 - 1, so the inner frame stays
    // whole. Letters in both cases are used.
    const Row rows[] = {
        {"A", 'A', 7, 25, 46}, {"B", 'b', 9, 33, 38}, {"C", 'C', 11, 33, 38},
        {"D", 'd', 13, 33, 38}, {"F", 'F', 17, 46, 25}, {"G", 'g', 19, 46, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        snapshots.clear();
        TypeWaiting(std::string(1, row.key));
        // Enter closes the editor with an empty answer and X leaves the form. With the field's
        // letter that makes three snapshots: the form, the open editor and the form drawn again.
        // The middle one is examined.
        TypeWaiting("\rX");
        // Set anew for each row, because even an empty answer can change a value: G would leave 60
        // behind.
        SetupValues values = kJohn;
        RunSetupForm(console, keys, tp.files, values);
        ASSERT_EQ(snapshots.size(), 3u);
        const TextScreen& editing = snapshots[1];
        const std::string text = RowText(editing, row.row);
        EXPECT_EQ(text.substr(static_cast<std::size_t>(row.col - 1), 2), "? ");
        EXPECT_EQ(text.substr(static_cast<std::size_t>(row.col + 1),
                              static_cast<std::size_t>(row.width - 2)),
                  std::string(static_cast<std::size_t>(row.width - 2), ' '));
        for (int col = row.col; col < row.col + row.width; ++col) {
            EXPECT_EQ(AttrAt(editing, row.row, col), 0x17) << col;
        }
        // Past the cleared area the form stands as drawn.
        EXPECT_EQ(RowAttrLetters(editing, row.row).substr(static_cast<std::size_t>(row.col +
                                                                                   row.width - 1)),
                  std::string(kGoldenAttrs[row.row - 1])
                      .substr(static_cast<std::size_t>(row.col + row.width - 1)));
        EXPECT_EQ(editing.CursorRow() + 1, row.row);
        EXPECT_EQ(editing.CursorCol() + 1, row.col + 2);
    }
}

// The answer 9 is below the range and is stored as 60, so the new drawing must show the stored
// value and not the typed one. The last snapshot is taken while the form waits for X, after that
// drawing.
TEST_F(SetupFormTest, FormIsDrawnAnewAfterAnEditWithTheNewValue) {
    TypeWaiting("G");
    TypeWaiting("9\r");
    TypeWaiting("X");
    SetupValues values = kJohn;
    RunSetupForm(console, keys, tp.files, values);
    const TextScreen& redrawn = snapshots.back();
    EXPECT_EQ(RowText(redrawn, 19).substr(45, 8), "60      ");
    for (int row = 1; row <= 24; ++row) {
        if (row != 19) {
            EXPECT_EQ(RowGlyphs(redrawn, row), kGoldenText[row - 1]) << row;
        }
        // 60 covers the same two cells as 45 did, so the replacement leaves row 19 with its golden
        // letters. A new value of another length would need a different count of d cells here.
        EXPECT_EQ(RowAttrLetters(redrawn, row), row == 19 ? std::string(kGoldenAttrs[18])
                                                                 .replace(45, 2, "dd")
                                                           : kGoldenAttrs[row - 1])
            << row;
    }
    // The clear before the redraw kept the editor's light grey on blue, which row 25 shows.
    EXPECT_EQ(AttrAt(redrawn, 25, 1), 0x17);
}

// Each row starts from kJohn, feeds its keys and compares both the values in memory and the file
// written by Q. Names keep their old value on an empty answer, while an empty time limit becomes
// 60.
TEST_F(SetupFormTest, KeysOfTheFormLoop) {
    struct Row {
        const char* name;
        std::vector<BiosKey> keys;
        SetupValues saved;
    };
    auto typed = [](std::string_view text) {
        std::vector<BiosKey> keys;
        for (const char ch : text) keys.push_back(BiosKey{static_cast<std::uint8_t>(ch), 0, false});
        return keys;
    };
    auto plus = [](std::vector<BiosKey> a, const std::vector<BiosKey>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Keys that make no character have 0 in the first member and are told apart by the second. The
    // form must not take them for letters or end on them.
    const std::vector<BiosKey> cursorKeys = {{0, 72, false}, {0, 59, false}, {0, 35, true}};
    // Blanks around an answer are dropped unless it is quoted. A, D and F still have to read their
    // answers to the Enter, or the letters typed there would act as form keys. In the row of other
    // letters, the blank after \x1b also ends the hex escape, which would otherwise take in the 7.
    const Row rows[] = {
        {"B sets the first name", typed("BJane\rQ"), {"Jane", "Smith", "", "45"}},
        {"b does what B does", typed("b  Jane  \rq"), {"Jane", "Smith", "", "45"}},
        {"C sets the last name", typed("cDoe\rQ"), {"John", "Doe", "", "45"}},
        {"an empty answer keeps a name", typed("B\rC   \rQ"), kJohn},
        {"a quoted answer keeps its blanks", typed("B\" Jo \"\rQ"), {" Jo ", "Smith", "", "45"}},
        {"A, D and F drop their answers", typed("AJane\rdDoe\rF30\rQ"), kJohn},
        {"G sets the time limit", typed("G30\rQ"), {"John", "Smith", "", "30"}},
        {"an empty G sets 60", typed("G\rQ"), {"John", "Smith", "", "60"}},
        {"other letters and Enter only redraw", typed("EHZez\r\x1b 7Q"), kJohn},
        {"function, cursor and Alt keys only redraw", plus(cursorKeys, typed("Q")), kJohn},
        {"later edits win", typed("BAnn\rBBea\rG20\rG15\rQ"), {"Bea", "Smith", "", "15"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestPlatform fresh;
        PcConsole freshConsole{fresh.screen};
        ConsoleKeys freshKeys{fresh.keyboard, fresh.console, fresh.timeSlice, fresh.endRequests};
        // The fixture's guard against endless waiting is tied to its own keyboard, so each new
        // platform needs one too.
        fresh.keyboard.At(fresh.clock.ticks + 500, [] { throw std::runtime_error("waited"); });
        for (const BiosKey& key : row.keys) fresh.keyboard.Press(key);
        SetupValues values = kJohn;
        ASSERT_EQ(RunSetupForm(freshConsole, freshKeys, fresh.files, values), FormEnd::Saved);
        EXPECT_EQ(values, row.saved);
        EXPECT_EQ(fresh.scratch.Read("ZELGARTH.CFG"), FormatSetupFile(row.saved));
        // An empty queue shows that the form used up the keys and ended at the last one, not at an
        // earlier letter of an answer.
        EXPECT_TRUE(fresh.keyboard.Empty());
    }
}

// Both limits are allowed, and an accepted answer is kept as typed: "090" and "45 min" stay as
// they are. The rows 9.5 and 90.5 fit a number rounded half to even before the range check, to 10
// and 90. Cutting off the fraction would refuse 9.5, and rounding halves up would refuse 90.5.
TEST_F(SetupFormTest, TimeLimitRule) {
    struct Row {
        const char* answer;
        const char* timeLimit;
    };
    const Row rows[] = {
        {"10", "10"},   {"90", "90"},     {"9", "60"},      {"91", "60"},
        {"0", "60"},    {"", "60"},       {"abc", "60"},    {"9.5", "9.5"},
        {"90.5", "90.5"}, {"45 min", "45 min"}, {"-45", "60"}, {"090", "090"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TimeLimitFromAnswer(row.answer), row.timeLimit) << '"' << row.answer << '"';
    }
    // Through the editor: the typed answer, blanks trimmed, is what the rule sees.
    tp.keyboard.Type("G  9.5  \rQ");
    SetupValues values = kJohn;
    RunSetupForm(console, keys, tp.files, values);
    EXPECT_EQ(values.timeLimit, "9.5");
}

// The edits change the values in memory only. The old setup.dat must keep its bytes and no
// configuration file may appear, which the list with a single name proves.
TEST_F(SetupFormTest, XEndsWithoutWritingAfterEdits) {
    tp.scratch.Write("setup.dat", FormatSetupFile(kJohn));
    TypeWaiting("BJane\rG30\rx");
    SetupValues values = kJohn;
    EXPECT_EQ(RunSetupForm(console, keys, tp.files, values), FormEnd::Abandoned);
    EXPECT_EQ(FileNames(), std::vector<std::string>{"setup.dat"});
    EXPECT_EQ(tp.scratch.Read("setup.dat"), FormatSetupFile(kJohn));
    // Cleared in the colours of the key wait.
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(RowText(tp.screen, row), std::string(80, ' ')) << row;
        EXPECT_EQ(AttrAt(tp.screen, row, 80), 0x78) << row;
    }
}

TEST_F(SetupFormTest, QWritesBothFilesAndShowsTheClosingMessage) {
    // The installer's two spellings of its own file reach the one on disk.
    tp.scratch.Write("setup.dat", "Old\r\nName\r\n\r\n20\r\n");
    tp.keyboard.Type("Q");
    SetupValues values = kJohn;
    ASSERT_EQ(RunSetupForm(console, keys, tp.files, values), FormEnd::Saved);
    const std::string expected = "John\r\nSmith\r\n\r\n45\r\n";
    ASSERT_EQ(expected.size(), 19u);
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"ZELGARTH.CFG", "setup.dat"}));
    EXPECT_EQ(tp.scratch.Read("ZELGARTH.CFG"), expected);
    EXPECT_EQ(tp.scratch.Read("setup.dat"), expected);

    EXPECT_EQ(RowText(tp.screen, 1), std::string(80, ' '));
    EXPECT_EQ(RowText(tp.screen, 2),
              std::string(kSavedMessage) + std::string(80 - kSavedMessage.size(), ' '));
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(RowText(tp.screen, row), std::string(80, ' '));
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(AttrAt(tp.screen, row, 1), 0x78) << row;
    EXPECT_EQ(tp.screen.CursorRow() + 1, 4);
    EXPECT_EQ(tp.screen.CursorCol() + 1, 1);
    // The current attribute goes back to light grey on black only after the clear and the message,
    // so the cells still show 0x78 while later output would use 0x07.
    EXPECT_EQ(console.Attribute(), 0x07);
}

// The reverse of the case before: here the configuration is on disk in mixed case and keeps its
// spelling, while the other file is new and gets the saver's capitals.
TEST_F(SetupFormTest, DoorFindsTheSavedConfigurationUnderItsOwnSpelling) {
    tp.scratch.Write("Zelgarth.cfg", "Old\r\nName\r\n\r\n20\r\n");
    tp.keyboard.Type("Q");
    SetupValues values = kJohn;
    RunSetupForm(console, keys, tp.files, values);
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"SETUP.DAT", "Zelgarth.cfg"}));
    EXPECT_EQ(ParseConfigItems(tp.files.ReadAll("Zelgarth.cfg", Sharing::DenyWrite), "Zelgarth.cfg"),
              kJohn);
}

TEST_F(SetupFormTest, AFileThatCannotBeWrittenStopsTheSaveNamingIt) {
    // A directory in the place of the configuration makes the first of the two writes fail. The
    // save must stop there, so setup.dat keeps its old contents even though Jane was entered. The
    // list of names contains the directory too.
    std::filesystem::create_directory(tp.scratch.path() / "ZELGARTH.CFG");
    tp.scratch.Write("setup.dat", "Old\r\nName\r\n\r\n20\r\n");
    tp.keyboard.Type("BJane\rQ");
    SetupValues values = kJohn;
    try {
        RunSetupForm(console, keys, tp.files, values);
        FAIL() << "the save went through";
    } catch (const FileError& error) {
        EXPECT_EQ(error.name, "ZELGARTH.CFG");
        EXPECT_NE(error.code, 0);
    }
    EXPECT_EQ(tp.scratch.Read("setup.dat"), "Old\r\nName\r\n\r\n20\r\n");
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"ZELGARTH.CFG", "setup.dat"}));
}

// No Q is typed, so after the edit the form waits with an empty queue until the request arrives at
// tick 5. It leaves by an exception and not by a FormEnd value, so a caller has to catch
// EndRequested, and the edited name is not written to any file.
TEST_F(SetupFormTest, AnEndRequestWhileWaitingEndsTheFormWithoutWriting) {
    tp.keyboard.At(tp.clock.ticks + 5, [this] { tp.endRequests.requested = true; });
    tp.keyboard.Type("BJane\r");
    SetupValues values = kJohn;
    EXPECT_THROW(RunSetupForm(console, keys, tp.files, values), EndRequested);
    EXPECT_TRUE(FileNames().empty());
}

}  // namespace
}  // namespace zel
