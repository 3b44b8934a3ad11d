// The sysop's chat with the caller on one shared word-wrapped line. Started by the look for a
// key (CheckSysopKeys, input.h) when the sysop's Alt+C asked for it; runs the hot keys itself in
// every pass and starts the shell from there. Calls the output path, the hot keys, the shell,
// the BIOS keyboard reads, the link, the one wait and the wake marks.
#include "doorlayer/chat.h"

#include <cassert>
#include <string>

#include "doorlayer/controlcodes.h"
#include "doorlayer/hotkeys.h"
#include "doorlayer/keys.h"
#include "doorlayer/link.h"
#include "doorlayer/localoutput.h"
#include "doorlayer/output.h"
#include "doorlayer/shell.h"
#include "doorlayer/visitnotes.h"
#include "doorlayer/wait.h"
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
    // The sysop's other hot keys and the carrier watch; a shell asked for now or during the
    // last pass's output starts here. A second chat cannot be asked for while this one runs.
    ServeSysopKeys(door);
    const Takeover wanted = door.supervision.TakeWanted();
    assert(wanted != Takeover::Chat);
    if (wanted == Takeover::Shell) SysopShell(door);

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
            const std::int32_t lastReading = door.clock.LastReading();
            ReleaseTimeSlice(door, WakeTickAfter(lastReading, SecondsToTimeMark(door)));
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

}  // namespace zel
