// What supervision keeps of one visit: the low-time warning given, the inactivity limit, the
// sysop's takeovers (the shell running, a chat or shell asked for and not started yet) and the
// end of the visit (why, and whether the exit routine has begun). Each changes only through
// its operation here; the time rules, the hot keys, the waits and the exit routine use it
// through this interface. Pure bookkeeping: no platform call.
#pragma once

#include <cstdint>
#include <string>

namespace zel {

// Why a visit ended, for the sysop's log; set where the end is decided, before ExitToBbs.
enum class VisitEnd {
    CallersChoice,  // the caller chose to return to the BBS
    TimeLimit,
    Inactivity,
    CarrierLost,
    EndRequest,   // a signal from the BBS or the system
    SysopHangUp,  // the sysop's hang-up key
    SysopReturn,  // the sysop's keys that send the caller back
    Error,        // a file failure; the reason says which
};

// A takeover of the door the sysop asked for with a hot key: chat or the shell.
enum class Takeover { None, Chat, Shell };

class Supervision {
public:
    // The low-time warning is given once; the sysop's gift of time arms it again.
    bool WarningGiven() const { return warningGiven; }
    void NoteWarningGiven() { warningGiven = true; }
    void RearmWarning() { warningGiven = false; }

    // Seconds without a key after which a waiting caller is hung up (the configured limit).
    std::int16_t InactivityLimit() const { return inactivityLimit; }
    void SetInactivityLimit(std::int16_t seconds) { inactivityLimit = seconds; }

    // The sysop's command interpreter runs: the hot keys are not read meanwhile.
    bool ShellActive() const { return shellActive; }
    void BeginShell();
    void EndShell();

    // A takeover asked for where it cannot start (inside the output's wait for room on the
    // line): the next look for a key starts it. A second ask before then replaces the first.
    void Want(Takeover takeover);
    bool TakeoverWanted() const { return wanted != Takeover::None; }
    // The takeover asked for, now no longer wanted; None when there is none.
    Takeover TakeWanted();

    // The visit ends for `why` (the last reason set before the exit routine is the one kept).
    void EndFor(VisitEnd why) { end = why; }
    // A failure ends the visit: its reason is kept for the log and the sysop's console.
    void EndForError(std::string reason);
    VisitEnd End() const { return end; }
    const std::string& ErrorReason() const { return errorReason; }
    // The exit routine begins: true the first time only.
    bool BeginExit();
    bool Exiting() const { return exiting; }

private:
    void CheckInvariants() const;

    bool warningGiven = false;
    std::int16_t inactivityLimit = 120;
    bool shellActive = false;
    Takeover wanted = Takeover::None;
    VisitEnd end = VisitEnd::CallersChoice;
    std::string errorReason;
    bool exiting = false;
};

}  // namespace zel
