// The sysop's chat with the caller and the sysop's shell. Both run from the hot-key handler
// (CheckSysopKeys on Alt+C and Alt+J) and return to whatever wait or output was under way.
// Calls the output path, the link, the local keyboard reads of input.h, the status line and
// the platform's command interpreter; nothing else calls in here.
#include "doorlayer/chatshell.h"

#include <cassert>
#include <string>

#include "doorlayer/controlcodes.h"
#include "doorlayer/input.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"
#include "doorlayer/visitnotes.h"
#include "doorlayer/wakemarks.h"

namespace zel {

namespace {

// The shared chat line wraps when it reaches this many characters.
constexpr std::size_t kChatWidth = 80;

enum class Side { None, Sysop, Caller };

struct ChatState {
    std::string line;  // what both sides typed on the current line, at most 79 between passes
    Side lastSide = Side::None;
};

// Chat normally clears the running flag itself; when the visit ends from inside chat (carrier,
// time, a failing shell) the flag must not be left set, or Alt+C would be refused for good.
class ChatRunningGuard {
public:
    explicit ChatRunningGuard(Door& door) : door(door) {}
    ~ChatRunningGuard() { door.config[Setting::chatRunning] = 0; }
    ChatRunningGuard(const ChatRunningGuard&) = delete;
    ChatRunningGuard& operator=(const ChatRunningGuard&) = delete;

private:
    Door& door;
};

class ShellActiveGuard {
public:
    explicit ShellActiveGuard(Door& door) : door(door) { door.supervision.BeginShell(); }
    ~ShellActiveGuard() { door.supervision.EndShell(); }
    ShellActiveGuard(const ShellActiveGuard&) = delete;
    ShellActiveGuard& operator=(const ShellActiveGuard&) = delete;

private:
    Door& door;
};

// The text with a line break before it, sent or shown as one piece.
std::string AfterLineBreak(const std::string& text) {
    std::string piece(kLineBreak);
    piece += text;
    return piece;
}

// Appends one key (or nothing, in an idle pass) to the line and shows it; at 80 characters
// the unfinished word is taken back and carried to a new line.
void AddToChatLine(Door& door, ChatState& chat, const std::string& key) {
    chat.line += key;
    if (chat.line.size() < kChatWidth) {
        // An idle pass prints the empty key: nothing is shown, but the time limit is applied.
        Print(door, key);
        return;
    }
    assert(chat.line.size() == kChatWidth);
    const std::size_t lastBlank = chat.line.rfind(' ');
    if (lastBlank == std::string::npos) {
        chat.line.clear();
        Print(door, key);  // no word to carry: the line breaks where the screen wraps it
        return;
    }
    const auto wrapPoint = static_cast<std::int16_t>(lastBlank + 1);  // 1-based
    // 79 characters are on the screen; those after the blank are the unfinished word.
    EraseChars(door, static_cast<std::int16_t>(79 - wrapPoint));
    NewLines(door, 1);
    chat.line.erase(0, static_cast<std::size_t>(wrapPoint));
    Print(door, chat.line);
}

// One pass of chat: at most one key from one side. Returns false once the sysop pressed ESC.
bool ChatPass(Door& door, ChatState& chat) {
    CheckSysopKeys(door);

    std::string callerChar;
    if (LinkCharWaiting(door) != 0) {
        callerChar.push_back(static_cast<char>(LinkReadChar(door) & 0xFF));
    }
    // ReadLocalKey leaves an Alt key for the hot-key handler of the next pass.
    std::string key = ReadLocalKey(door);

    // The sysop's key wins; a caller's character taken in the same pass is lost.
    Side side = Side::None;
    if (!key.empty()) {
        side = Side::Sysop;
    } else if (!callerChar.empty()) {
        key = callerChar;
        side = Side::Caller;
    }
    if (side != Side::None && side != chat.lastSide) {
        Print(door, door.text[side == Side::Sysop ? Slot::chatSysopColor : Slot::chatCallerColor]);
        chat.lastSide = side;
    }

    if (key.size() == 2) return true;  // function and cursor keys of the sysop do nothing
    if (key == kReturn) {
        chat.line.clear();
        NewLines(door, 1);
    } else if (IsBackspaceKey(key)) {
        if (!chat.line.empty()) {
            chat.line.pop_back();
            EraseChars(door, 1);
        }
    } else if (key == kEscape) {
        if (chat.lastSide == Side::Sysop) return false;  // a caller's ESC is neither shown nor kept
    } else if (IsIgnoredControl(key)) {
        // Neither side's screen has a use for it: a form feed would clear only one of them.
    } else {
        AddToChatLine(door, chat, key);
        // Nothing typed on either side: sleep until input, or until the status row changes.
        if (side == Side::None) {
            ReleaseTimeSlice(door, WakeTickAfter(door.clock.LastReading(), SecondsToTimeMark(door)));
        }
    }
    return true;
}

}  // namespace

void SysopChat(Door& door) {
    door.config[Setting::chatRunning] = 1;
    ChatRunningGuard running(door);
    ActivityScope activity(door, CallerActivity::Chat);

    PrintLine(door, door.text[Slot::chatEntered]);
    DrawLocally(door, door.text[Slot::chatEndHint]);
    PrintLine(door, door.text[Slot::chatGreeting]);
    LinkPurgeInput(door);  // what the caller typed before chat is not part of it

    ChatState chat;
    while (ChatPass(door, chat)) {
    }

    PrintLine(door, door.text[Slot::chatEnded]);
    door.config[Setting::activityMark] = 1;  // the interrupted key wait restarts its count
    door.config[Setting::chatRunning] = 0;
}

void SysopShell(Door& door) {
    // Set first and cleared last, also when the shell cannot start or the visit ends inside.
    ShellActiveGuard active(door);
    ActivityScope activity(door, CallerActivity::Shell);

    PrintLine(door, AfterLineBreak(door.text[Slot::shelledToDos]));

    TextScreen& screen = door.platform.screen;
    DrawOwedText(door);  // what the caller was sent goes under the clear
    door.local.ClearWholeScreen();
    DrawLocally(door, AfterLineBreak(door.text[Slot::shellFunction]));

    screen.SetCursor(door.config[Setting::shellCursorRow] - 1, 0);
    door.platform.console.Paint(true);  // the sysop sees the hint before the shell takes over
    LinkFlush(door);                     // and the caller learns why the door went quiet
    door.platform.shell.RunInteractive();  // FileError when it cannot start: the error trap's

    door.config[Setting::activityMark] = 1;
    DrawStatusLine(door);
    RefreshTime(door);  // the time spent in the shell counts at once

    // Go on where the command interpreter left the cursor, once what was sent meanwhile (a
    // warning of low time) is drawn.
    DrawOwedText(door);
    door.local.row = static_cast<std::int16_t>(screen.CursorRow() + 1);
    door.local.col = static_cast<std::int16_t>(screen.CursorCol() + 1);
    std::string returned = AfterLineBreak(door.text[Slot::returnedFromDos]);
    returned += kLineBreak;
    PrintLine(door, returned);
    LinkFlush(door);  // the caller learns the sysop is back before a key of theirs is read
}

}  // namespace zel
