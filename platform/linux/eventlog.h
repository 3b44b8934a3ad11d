// The sysop's log file on Linux: each event becomes one line "YYYY-MM-DD HH:MM:SS node N pid P
// event" appended in one write under the data file's lock (files.h), so that many nodes share
// one log and no line is torn. A log that cannot be written (no room, no right, held too long)
// loses the line and nothing else. Used by both programs through the EventLog interface.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zel {

// The log's name in the door's directory when the command line names no other.
inline constexpr const char* kEventLogName = "ZELGARTH.LOG";

// One line of the log (without its line end), at local time `when`; control characters of the
// event (a caller's name, a file's name) are shown as "?" so that the log shows as text.
std::string EventLogLine(const std::tm& when, int node, long pid, std::string_view event);

class FileEventLog final : public EventLog {
public:
    // `path` relative to the current directory unless absolute; `node` 0 when unknown.
    FileEventLog(std::string path, int node) : path(std::move(path)), node(node) {}

    void Write(std::string_view event) override;

    // From Hold to WriteHeld, lines are kept in memory, each with the time it was written at,
    // and then appended in their order: the door puts its log off until its first screen is
    // on its way. WriteFirstHeld places a line before all those held, stamped with the moment
    // the hold began (for what the program did then but learnt the outcome of only later).
    void Hold();
    void WriteFirstHeld(std::string_view event);
    void WriteHeld();

private:
    struct HeldLine {
        std::time_t when;
        std::string event;
    };
    void Append(std::time_t when, std::string_view event);

    std::string path;
    int node;
    bool holding = false;
    std::time_t heldSince = 0;
    std::vector<HeldLine> held;
};

}  // namespace zel
