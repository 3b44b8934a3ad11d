// Sysop chat and the sysop's shell, driven in-process: the sysop's keys come from the scripted
// keyboard (Alt+C and Alt+J reach the hot-key handler inside a GetKey), the caller's bytes
// from the recording link, time from the fake clock that every idle pass moves by one tick.
#include <gtest/gtest.h>

#include <string>

#include "doorlayer/chat.h"
#include "doorlayer/shell.h"
#include "doorlayer/doorinit.h"
#include "doorlayer/input.h"
#include "doorlayer/output.h"
#include "tests/doorlayer_fixture.h"

namespace zel {
namespace {

using test::RowText;

constexpr std::uint8_t kScanC = 46;
constexpr std::uint8_t kScanJ = 36;
constexpr std::uint8_t kScanUp = 72;
const std::string kCrLf = "\r\n";
const std::string kCyan = "\x1b[36m";
const std::string kMagenta = "\x1b[35m";
const std::string kErase = "\b \b \b \b";
const std::string kEsc = "\x1b";
const test::CallerOptions kHourLeft{.minutes = "60"};

std::string Times(int n, const std::string& text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

std::string EnteredChat(const Door& door) {
    return door.text[Slot::chatEntered] + kCrLf + door.text[Slot::chatGreeting] + kCrLf;
}

// A caller with colour on COM1 and an hour left; what DoorInit sent is taken away.
class ChatShellTest : public test::DoorLayerTest {
protected:
    ChatShellTest() {
        caller.userName = "Ann Caller";
        caller.timeLeft = "60";
        Start();
    }

    // The tick `n` ticks after the start of the test; idle passes move the clock one tick each.
    std::uint32_t Tick(std::uint32_t n) const { return start + n; }
    void SysopTypesAt(std::uint32_t tick, const std::string& text) {
        for (unsigned char ch : text) tp.keyboard.PressAt(tick, BiosKey{ch, 0, false});
    }
    void CallerTypesAt(std::uint32_t tick, const std::string& text) {
        tp.keyboard.At(tick, [this, text] { Line().CallerTypes(text); });
    }

    // What the caller receives for entering and leaving chat.
    std::string Entered() const { return EnteredChat(*door); }
    std::string Ended() const { return door->text[Slot::chatEnded] + kCrLf; }

    // The 1-based row of the local text window that begins with `text`; 0 when none does.
    int RowStartingWith(const std::string& text) const {
        for (int row = 1; row <= TextScreen::kRows; ++row) {
            if (RowText(Screen(), row).starts_with(text)) return row;
        }
        return 0;
    }

    const std::uint32_t start = tp.clock.ticks;
};

// --- Chat ---

TEST_F(ChatShellTest, ChatSendsEachSidesColourOncePerChangeOfSide) {
    Line().CallerTypes("typed before chat");  // thrown away when chat begins
    tp.keyboard.PressAlt(kScanC);
    SysopTypesAt(Tick(0), "Hi");
    CallerTypesAt(Tick(5), "Yo");
    SysopTypesAt(Tick(10), kEsc + "z");

    EXPECT_EQ(GetKey(*door), "z");  // the interrupted wait goes on once chat is over
    EXPECT_EQ(Line().TakeSent(), Entered() + kCyan + "Hi" + kMagenta + "Yo" + kCyan + Ended());
    EXPECT_EQ(door->config[Setting::chatRunning], 0);

    // Both screens got the same characters: the local row shows Hi in cyan and Yo in magenta.
    const int row = RowStartingWith("HiYo");
    ASSERT_NE(row, 0);
    EXPECT_EQ(test::AttrAt(Screen(), row, 1) & 7, 3);
    EXPECT_EQ(test::AttrAt(Screen(), row, 3) & 7, 5);
    // The end-of-chat hint is for the sysop only.
    EXPECT_EQ(Line().sent.find("ESC to End Chat Mode"), std::string::npos);
    EXPECT_NE(RowStartingWith("\xfe ESC to End Chat Mode"), 0);
}

TEST_F(ChatShellTest, OnlyTheSysopsEscEndsChat) {
    tp.keyboard.PressAlt(kScanC);
    CallerTypesAt(Tick(2), kEsc + "x");
    // Two backspaces: the first takes back the x, the second finds the line empty, so the
    // caller's ESC was neither shown nor kept.
    SysopTypesAt(Tick(5), "\b\b" + kEsc + "z");

    EXPECT_EQ(GetKey(*door), "z");
    EXPECT_EQ(Line().TakeSent(), Entered() + kMagenta + "x" + kCyan + kErase + Ended());
}

TEST_F(ChatShellTest, SysopEscOnAnEmptyLineEndsChatAndAsksForANewInactivityMark) {
    tp.keyboard.Type(kEsc);
    SysopChat(*door);

    EXPECT_EQ(Line().TakeSent(), Entered() + kCyan + Ended());
    EXPECT_EQ(door->config[Setting::chatRunning], 0);
    EXPECT_EQ(door->config[Setting::activityMark], 1);
}

TEST_F(ChatShellTest, BackspaceTakesBackTheLastCharacterOfEitherSide) {
    tp.keyboard.PressAlt(kScanC);
    SysopTypesAt(Tick(0), "\b");  // empty line: only the colour goes out
    CallerTypesAt(Tick(2), "ab");
    SysopTypesAt(Tick(5), "\b\b\b" + kEsc + "z");

    EXPECT_EQ(GetKey(*door), "z");
    EXPECT_EQ(Line().TakeSent(), Entered() + kCyan + kMagenta + "ab" + kCyan + kErase + kErase +
                                     Ended());
}

TEST_F(ChatShellTest, ACallersDelErasesAndControlsWithoutUseAreDropped) {
    tp.keyboard.PressAlt(kScanC);
    CallerTypesAt(Tick(2), "ab\x7f\f\t\x0e" "c");
    SysopTypesAt(Tick(5), kEsc + "z");

    EXPECT_EQ(GetKey(*door), "z");
    EXPECT_EQ(Line().TakeSent(), Entered() + kMagenta + "ab" + kErase + "c" + kCyan + Ended());
}

TEST_F(ChatShellTest, SysopsKeyWinsAndTheCallersCharacterOfThatPassIsLost) {
    tp.keyboard.PressAlt(kScanC);
    tp.keyboard.At(Tick(3), [this] {
        tp.keyboard.Type("S" + kEsc + "z");
        Line().CallerTypes("c");
    });

    EXPECT_EQ(GetKey(*door), "z");
    EXPECT_EQ(Line().TakeSent(), Entered() + kCyan + "S" + Ended());
    EXPECT_TRUE(Line().inbound.empty());
}

TEST_F(ChatShellTest, ExtendedKeysAndAltCAreIgnoredInsideChat) {
    std::int16_t chatRunningInside = -1;
    tp.keyboard.PressAlt(kScanC);
    tp.keyboard.At(Tick(2), [&] { chatRunningInside = door->config[Setting::chatRunning]; });
    tp.keyboard.PressAt(Tick(3), BiosKey{0, kScanUp, false});
    tp.keyboard.PressAt(Tick(3), BiosKey{0, kScanC, true});
    SysopTypesAt(Tick(3), "x" + kEsc + "z");

    EXPECT_EQ(GetKey(*door), "z");
    EXPECT_EQ(chatRunningInside, 1);
    // One banner only, and the cursor key changed nothing but the colour.
    EXPECT_EQ(Line().TakeSent(), Entered() + kCyan + "x" + Ended());
}

TEST_F(ChatShellTest, TheLineWrapsAtEightyCharactersOnWholeWords) {
    struct Case {
        const char* name;
        std::string typed;       // 80 characters from the sysop
        std::string sent;        // what goes out for them, after the colour
        int lineLengthAfter;     // characters a backspace can still take back
    };
    const std::string a69(69, 'a'), a79(79, 'a'), a80(80, 'a'), b9(9, 'b'), b10(10, 'b');
    const Case cases[] = {
        {"blank at 70", a69 + " " + b10, a69 + " " + b9 + Times(9, kErase) + kCrLf + b10, 10},
        {"blank as the 80th", a79 + " ", a79 + kCrLf, 0},
        {"no blank", a80, a80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestDoor chat(kHourLeft);

        // One backspace more than the line holds: the last one must find it empty.
        chat.tp.keyboard.Type(c.typed + std::string(c.lineLengthAfter + 1, '\b') + kEsc);
        SysopChat(*chat.door);

        EXPECT_EQ(chat.TakeSent(), EnteredChat(*chat.door) + kCyan + c.sent +
                                       Times(c.lineLengthAfter, kErase) +
                                       chat.door->text[Slot::chatEnded] + kCrLf);
    }
}

TEST_F(ChatShellTest, TheCarriedWordIsErasedOnTheLocalScreenToo) {
    const std::string a69(69, 'a'), b10(10, 'b');
    tp.keyboard.Type(a69 + " " + b10 + kEsc);
    SysopChat(*door);

    const int row = RowStartingWith(a69 + " ");
    ASSERT_NE(row, 0);
    EXPECT_EQ(RowText(Screen(), row), a69 + std::string(11, ' '));
    EXPECT_TRUE(RowText(Screen(), row + 1).starts_with(b10 + " "));
}

TEST_F(ChatShellTest, AWaitInterruptedByChatCountsInactivityFromTheEndOfChat) {
    // The wait starts now; chat runs from 80 to 100 clock seconds; the next key comes at 140.
    // Counted from the start of the wait that is past the warning and the limit; counted from
    // the end of chat it is 40 seconds.
    tp.keyboard.PressAt(Tick(80 * 18), BiosKey{0, kScanC, true});
    SysopTypesAt(Tick(100 * 18), kEsc);
    SysopTypesAt(Tick(140 * 18), "z");

    EXPECT_EQ(GetKey(*door), "z");
    EXPECT_EQ(Line().sent.find(door->text[Slot::inactivityWarning]), std::string::npos);
    EXPECT_NE(Line().sent.find(Ended()), std::string::npos);
}

// --- Shell ---

struct SeenDuringShell {
    bool shellActive = false;
    int cursorRow = -1, cursorCol = -1;
    std::string sent;
    std::string rows[TextScreen::kRows + 1];
};

TEST_F(ChatShellTest, ShellTellsTheCallerAndHandsOverACleanLocalScreen) {
    Print(*door, "something on the screen");
    Line().TakeSent();
    SeenDuringShell seen;
    tp.shell.during = [&] {
        seen.shellActive = door->supervision.ShellActive();
        seen.cursorRow = Screen().CursorRow();
        seen.cursorCol = Screen().CursorCol();
        seen.sent = Line().TakeSent();
        for (int row = 1; row <= TextScreen::kRows; ++row) seen.rows[row] = RowText(Screen(), row);
        Line().CallerTypes("q");  // the caller types while the sysop is away
    };
    tp.keyboard.PressAlt(kScanJ);

    // The caller's key is still waiting afterwards: nothing was read or purged meanwhile.
    EXPECT_EQ(GetKey(*door), "q");
    EXPECT_EQ(tp.shell.runs, 1);

    EXPECT_TRUE(seen.shellActive);
    EXPECT_EQ(seen.sent, kCrLf + door->text[Slot::shelledToDos] + kCrLf);
    EXPECT_EQ(seen.cursorRow, 4);  // row 5 (setting 11), column 1
    EXPECT_EQ(seen.cursorCol, 0);
    const std::string blank(80, ' ');
    for (int row = 1; row <= TextScreen::kRows; ++row) {
        SCOPED_TRACE(row);
        if (row == 2) {
            EXPECT_TRUE(seen.rows[row].starts_with("Sysop DOS Shell Function:  "));
        } else if (row == 4) {
            EXPECT_TRUE(seen.rows[row].starts_with("Type EXIT to return to door  "));
        } else {
            EXPECT_EQ(seen.rows[row], blank);  // the status row too
        }
    }

    // Back from the shell: the status row is drawn again, and the return message follows the
    // cursor that the shell left on row 12: its first line break leads to row 13, and the
    // message's own line break to row 14.
    EXPECT_FALSE(door->supervision.ShellActive());
    EXPECT_EQ(Line().TakeSent(), kCrLf + door->text[Slot::returnedFromDos] + kCrLf + kCrLf);
    EXPECT_NE(RowText(Screen(), 25).find("Ann Caller"), std::string::npos);
    EXPECT_EQ(RowText(Screen(), 13), blank);
    EXPECT_TRUE(RowText(Screen(), 14).starts_with(
        "The Sysop has Returned from DOS, Thanks for Waiting!  "));
}

TEST_F(ChatShellTest, ShellPlacesTheCursorAtTheConfiguredRowAndAsksForANewInactivityMark) {
    door->config[Setting::shellCursorRow] = 9;
    int cursorRow = -1;
    tp.shell.during = [&] { cursorRow = Screen().CursorRow(); };

    SysopShell(*door);

    EXPECT_EQ(cursorRow, 8);
    EXPECT_EQ(door->config[Setting::activityMark], 1);
    EXPECT_FALSE(door->supervision.ShellActive());
}

TEST_F(ChatShellTest, AShellThatCannotStartGoesToTheErrorTrapAndLeavesTheHotKeysOn) {
    tp.shell.fails = true;

    EXPECT_THROW(SysopShell(*door), FileError);
    EXPECT_FALSE(door->supervision.ShellActive());
    EXPECT_EQ(Line().sent.find(door->text[Slot::returnedFromDos]), std::string::npos);
}

TEST_F(ChatShellTest, TimeUsedUpInTheShellEndsTheVisitOnReturn) {
    tp.shell.during = [&] { tp.clock.AdvanceSeconds(61 * 60); };

    EXPECT_THROW(SysopShell(*door), VisitEnded);
    EXPECT_FALSE(door->supervision.ShellActive());
    EXPECT_EQ(Line().sent.find(door->text[Slot::returnedFromDos]), std::string::npos);
    EXPECT_NE(Line().sent.find(door->text[Slot::timeLimitExceeded]), std::string::npos);
}

}  // namespace
}  // namespace zel
