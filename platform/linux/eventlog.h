// The sysop's log file on Linux: each event becomes one line "YYYY-MM-DD HH:MM:SS node N pid P
// event" appended in one write under the data file's lock (files.h), so that many nodes share
// one log and no line is torn. A log that cannot be written (no room, no right, held too long)
// loses the line and nothing else. Used by both programs through the EventLog interface.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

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

private:
    std::string path;
    int node;
};

}  // namespace zel
