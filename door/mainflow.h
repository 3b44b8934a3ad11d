// The door's spine: the command line, the caller's particulars (a drop file or the local-mode
// defaults), the tables handed to the door layer, then the visit itself from the configuration
// file and the intro to the headline game and the closing step. Called by main and by the
// in-process test harness.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/dropfile.h"
#include "doorlayer/door.h"
#include "doorlayer/doorstate.h"
#include "platform/platform.h"

namespace zel {

inline constexpr const char* kConfigFile = "Zelgarth.cfg";
inline constexpr const char* kIntroBaseName = "zel1";

// The drop-file path: the whole command-line tail (the arguments joined by blanks), upper-cased.
std::string DropFilePath(const std::vector<std::string>& arguments);

// The result of start-up steps 1 to 3, before the door layer exists.
struct StartUp {
    enum class Outcome { Ready, NotFound, Unreadable };
    Outcome outcome = Outcome::Ready;
    DropFileKind kind = DropFileKind::Local;
    CallerInfo caller;
    DropFileLine line;    // what the drop file says of the caller's line
    std::string message;  // for NotFound and Unreadable: the line for the local console
};

// Steps 1 to 3: the caller from the drop file at `upperPath` (read at `givenPath`, the host's
// spelling, when a file has that very name), or the local-mode caller when there is none.
StartUp LoadCaller(FileSystem& files, const std::string& upperPath,
                   const std::string& givenPath = {});

// The local-mode caller: "SysOp", "0 BAUD,N,8,1", port "0", colour, 180 minutes.
CallerInfo LocalModeCaller();

// What the log's "visit start" line tells besides the caller and the minutes.
struct VisitStartNote {
    DropFileKind kind = DropFileKind::Local;
    std::string line;  // how the caller reaches the door, in the log's words
};

// Steps 4 to 15 and the game, until the visit ends; ends by throwing VisitEnded. The visit's
// start goes to the log once its minutes are settled by the time-limit rule, or, should the
// visit end before, with the minutes it had then, before the reason.
[[noreturn]] void RunVisit(Door& door, CallerInfo caller, const VisitStartNote& note = {});

// The time-limit rule: when the caller has more minutes left than the configured limit, the
// allowance is cut to the limit (taken to the nearest integer, halves to even).
void ApplyTimeLimit(Door& door, const std::string& timeLeftText, const std::string& timeLimit);

}  // namespace zel
