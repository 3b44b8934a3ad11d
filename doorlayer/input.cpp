// Keyboard and remote input: the sysop's keyboard (platform keyboard) and the caller's bytes
// (the link) merged into one stream of key texts, local first; the sysop's hot keys; the key
// wait with its inactivity rule; the line input. Calls the output path, the status line, the
// link, supervision, chat/shell and the one wait (wait.h). Used by the text display, chat, the
// door initialisation and the game's screens.
#include "doorlayer/input.h"

#include <algorithm>
#include <cstdlib>

#include "doorlayer/chatshell.h"
#include "doorlayer/controlcodes.h"
#include "doorlayer/linewait.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"
#include "doorlayer/wakemarks.h"

namespace zel {

namespace {

// BIOS key codes of the sysop's hot keys (minus the scan code).
constexpr std::int16_t kAltR = -19;
constexpr std::int16_t kAltX = -45;
constexpr std::int16_t kAltH = -35;
constexpr std::int16_t kAltJ = -36;
constexpr std::int16_t kAltC = -46;
constexpr std::int16_t kAltMinus = -130;
constexpr std::int16_t kAltEquals = -131;

constexpr std::int32_t kSysopTimeStep = 60;

bool SysopTimeKeysOn(const Door& door) {
    return door.config[Setting::sysopTimeKeys] == 1 && door.config[Setting::showMinutes] != 0;
}

void ActOnHotKey(Door& door, std::int16_t key) {
    switch (key) {
    case kAltR:
    case kAltX:
        if (door.config[Setting::sysopExitKeys] == 1) {
            door.visitEnd = VisitEnd::SysopReturn;
            ExitToBbs(door);
        }
        break;
    case kAltH:
        door.visitEnd = VisitEnd::SysopHangUp;
        HangUp(door);
        ExitToBbs(door);  // never returns
    case kAltJ:
        // The shell holds shellActive itself, from its first step to its last (and on a throw).
        SysopShell(door);
        break;
    case kAltMinus:
        if (SysopTimeKeysOn(door)) door.clock.MoveStart(-kSysopTimeStep);
        break;
    case kAltEquals:
        if (SysopTimeKeysOn(door)) {
            door.clock.MoveStart(kSysopTimeStep);
            // Re-armed whatever the time of day, so the caller is warned again should the
            // gift still leave less than the warning threshold.
            door.warningGiven = false;
        }
        break;
    case kAltC:
        if (door.config[Setting::chatRunning] == 0) SysopChat(door);
        break;
    default:
        break;  // any other key typed with Alt held is swallowed
    }
}

}  // namespace

bool IsBackspaceKey(std::string_view key) { return key == kBackspace || key == kDelete; }

bool IsIgnoredControl(std::string_view key) {
    if (key.size() != 1 || key == kReturn || key == kEscape || IsBackspaceKey(key)) return false;
    const auto ch = static_cast<std::uint8_t>(key[0]);
    return ch < 0x20 || key == kDelete;
}

std::string UpperCaseLetters(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return text;
}

bool AltHeld(Door& door) {
    const auto head = door.platform.keyboard.Peek();
    return head && head->alt;
}

bool BiosKeyWaiting(Door& door) { return door.platform.keyboard.Peek().has_value(); }

std::int16_t ReadBiosKey(Door& door) {
    const auto key = door.platform.keyboard.Take();
    if (!key) return 0;
    if (key->ascii != 0) return key->ascii;
    return static_cast<std::int16_t>(-key->scan);
}

std::string ReadLocalKey(Door& door) {
    // An Alt combination stays in the buffer for CheckSysopKeys: keys typed with Alt held
    // never reach the rest of the door.
    if (AltHeld(door)) return "";
    const auto key = door.platform.keyboard.Take();
    if (!key) return "";
    if (key->ascii != 0) return std::string(1, static_cast<char>(key->ascii));
    std::string extended(kNul);
    extended.push_back(static_cast<char>(key->scan));
    return extended;
}

void CheckSysopKeys(Door& door) {
    const bool carrierLost =
        door.config[Setting::carrierWatch] == 1 && LinkCarrierLost(door) != 0;
    if (AltHeld(door) && !door.shellActive) ActOnHotKey(door, ReadBiosKey(door));
    // A request from outside to end (the BBS's SIGTERM or SIGHUP) ends the visit as a lost
    // line does, whether or not the carrier is watched.
    if (carrierLost || EndRequested(door)) {
        door.visitEnd = carrierLost ? VisitEnd::CarrierLost : VisitEnd::EndRequest;
        NoCarrier(door);
    }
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
    std::int32_t mark = ClockSeconds(door);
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
        std::int32_t now = ClockSeconds(door);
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
            mark = ClockSeconds(door);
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
