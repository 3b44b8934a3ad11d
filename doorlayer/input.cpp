// Keyboard and remote input: the sysop's keyboard and the caller's bytes (the link) merged into
// one stream of key texts, local first; the look for a key, which serves the hot keys and starts
// the chat or shell they asked for; the key wait with its inactivity rule; the line input. The
// top of the door layer's waits: calls the output path, the hot keys, chat and the shell,
// supervision, the line's settling and the one wait. Used by the text display, the door
// initialisation and the game's screens.
#include "doorlayer/input.h"

#include <algorithm>
#include <cstdlib>

#include "doorlayer/chat.h"
#include "doorlayer/controlcodes.h"
#include "doorlayer/hotkeys.h"
#include "doorlayer/linewait.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/shell.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"
#include "doorlayer/wakemarks.h"

namespace zel {

namespace {

// Starts the takeover the sysop's hot keys asked for, here or in an output's wait since.
void StartWantedTakeover(Door& door) {
    switch (door.supervision.TakeWanted()) {
    case Takeover::Chat:
        SysopChat(door);
        break;
    case Takeover::Shell:
        SysopShell(door);
        break;
    case Takeover::None:
        break;
    }
}

}  // namespace

void CheckSysopKeys(Door& door) {
    ServeSysopKeys(door);
    StartWantedTakeover(door);
}

bool LookForKey(Door& door) {
    CheckSysopKeys(door);
    const bool callerKey = LinkCharWaiting(door) != 0;
    const bool localKey = BiosKeyWaiting(door);
    door.line.NoteLook(!callerKey && !localKey && LinkAnswersFromLastLook(door) &&
                       door.platform.keyboard.NoKeyUntilLook());
    return callerKey || localKey;
}

namespace {

// Where a pass of the key wait that read `now` and the wait's `mark` sleeps until: the next
// moment at which the time refresh or the inactivity rule acts. The rule is applied after the
// release with the reading taken before it, so when it acts at this reading the release lasts
// one tick, as does the one in which the count restarts or the clock moved between readings.
std::uint32_t WaitWakeTick(Door& door, std::int32_t now, std::int32_t mark, bool warned) {
    std::int32_t elapsed = now - mark;
    if (elapsed < 0) elapsed += kClockSecondsPerDay;
    const std::int32_t toInactivity = SecondsToInactivityMark(door, elapsed, warned);
    if (toInactivity == 0 || door.config[Setting::activityMark] == 1 ||
        door.clock.LastReading() != now) {
        return NextTick(door);
    }
    return WakeTickAfter(now, std::min(toInactivity, SecondsToTimeMark(door)));
}

KeyWaitEnd KeyWait(Door& door, bool untilDelivered) {
    if (untilDelivered && LinkOutputPending(door) == 0) return KeyWaitEnd::OutputDelivered;
    bool warned = false;
    std::int32_t mark = door.clock.ClockSeconds();
    OutputSettling output;
    door.platform.console.NoteKeyWait(true);
    for (;;) {
        if (KeyWaiting(door)) {
            door.platform.console.NoteKeyWait(false);
            return KeyWaitEnd::KeyWaiting;
        }
        if (untilDelivered) {
            LinkFlush(door);  // what is queued moves on first: it may be the last of it
            if (LinkOutputPending(door) == 0) {
                door.platform.console.NoteKeyWait(false);
                return KeyWaitEnd::OutputDelivered;
            }
        }
        std::int32_t now = door.clock.ClockSeconds();
        RefreshTime(door);
        if (untilDelivered) {
            ReleaseUntilDelivered(door);
        } else {
            ReleaseTimeSlice(door, WaitWakeTick(door, now, mark, warned));
        }
        // The caller cannot answer a screen still on its way: the count starts once it is there.
        if (output.StillGoing(door)) mark = now;
        if (door.config[Setting::activityMark] == 1) {
            // Chat or the shell has just ended: the count starts again, the warning stays given.
            door.config[Setting::activityMark] = 0;
            mark = door.clock.ClockSeconds();
            door.platform.console.NoteKeyWait(true);
            continue;
        }
        if (now - mark < 0) now += kClockSecondsPerDay;
        ApplyInactivityRule(door, now - mark, warned);
    }
}

}  // namespace

void WaitForKey(Door& door) { KeyWait(door, false); }

KeyWaitEnd WaitForKeyOrDelivery(Door& door) { return KeyWait(door, true); }

std::string PollKey(Door& door) {
    RefreshTime(door);
    CheckSysopKeys(door);
    std::string key = ReadLocalKey(door);
    if (!key.empty()) return key;
    if (LinkCharWaiting(door) != 0) {
        return std::string(1, static_cast<char>(static_cast<std::uint8_t>(LinkReadChar(door))));
    }
    return "";
}

std::string GetKey(Door& door) {
    RefreshTime(door);
    for (;;) {
        WaitForKey(door);
        std::string key = PollKey(door);
        if (!key.empty()) return key;
    }
}

void InputLine(Door& door, std::string_view prompt, std::string_view field, std::string& result,
               std::int16_t& maxLength) {
    RefreshTime(door);
    if (!prompt.empty()) Print(door, prompt);
    result.clear();

    const bool upperCase = maxLength < 0;
    if (upperCase) {
        // -32768 has no positive 16-bit counterpart; the nearest one serves.
        maxLength = maxLength == INT16_MIN ? INT16_MAX : static_cast<std::int16_t>(-maxLength);
    }
    const auto limit = static_cast<std::size_t>(maxLength);

    if (!field.empty()) {
        std::string area(field);
        area.append(limit, ' ');
        area += "\x1b[" + std::to_string(maxLength) + "D";
        Print(door, area);
    }

    for (;;) {
        WaitForKey(door);
        std::string key = GetKey(door);
        if (upperCase) key = UpperCaseLetters(std::move(key));

        // A form feed, tab or shift-out would move the caller's cursor away from the field
        // while the stored line kept nothing of it.
        if (IsIgnoredControl(key)) continue;
        if (key == kReturn) {
            std::string lineEnd(kLineBreak);
            lineEnd += kBlackBackground;
            Print(door, lineEnd);
            return;
        }
        if (key == kEscape) {
            EraseChars(door, static_cast<std::int16_t>(result.size()));
            result.clear();
        } else if (IsBackspaceKey(key)) {
            if (!result.empty()) {
                result.pop_back();
                EraseChars(door, 1);
            }
        } else if (result.size() < limit) {
            // An extended local key is two characters, so it may take the line one past limit.
            Print(door, key);
            result += key;
        }
    }
}

}  // namespace zel
