// The words of the sysop's log for a visit: its start (the caller, the drop-file kind, the
// line, the minutes), its end (why), and a start-up that failed. Pure; the door's entry writes
// them to the platform's EventLog, the error trap its own lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorlayer/door.h"
#include "doorlayer/doorstate.h"

namespace zel {

// "visit start: caller John Caller, DOOR.SYS, line socket 5, 45 minutes": the minutes the visit
// has, after the configured limit.
std::string VisitStartEvent(const CallerInfo& caller, DropFileKind kind, std::string_view line,
                            int minutes);

// The whole minutes of a time allowance in clock seconds, rounded up (the limit's allowance is
// a second short of its minutes); 0 for none.
int AllowanceMinutes(std::int32_t allowance);

// "visit end: ..." with the reason the door noted, and for an error its code and what failed.
std::string VisitEndEvent(const Door& door);

// "start-up failed in /srv/door for drop file \"node1/door.sys\" (/srv/door/node1/door.sys):
// ...": the door's directory, the path as the BBS gave it and, for a relative one, the file it
// names; without a path, "start-up failed in /srv/door: ...".
std::string StartUpFailureEvent(std::string_view doorDirectory, std::string_view pathGiven,
                                std::string_view message);

}  // namespace zel
