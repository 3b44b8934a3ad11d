// The sysop's log file on Linux: each event becomes one line "YYYY-MM-DD HH:MM:SS node N pid P
// event" appended in one write under the data file's kind of lock (files_handle.h), so that
// many nodes share one log and no line is torn. The log is opened without following a symbolic
// link and only as an ordinary file: a link or anything else at its name is refused. A line the
// log cannot take (refused, no room, no right, held too long) goes to the system log instead,
// and the visit loses nothing. Used by both programs through the EventLog interface.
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

// The current directory as an absolute path, "." when it cannot be told: the door's directory,
// which the log's lines and the start-up failures name.
std::string CurrentDirectory();

// Where a line goes that the log file could not take.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void Write(std::string_view line) = 0;
};

// syslog(3) under the program's name, with its process id, as an error of a user program:
// journald or the system's logger keeps it.
SystemLog& Syslog();

// A log that drops such lines (the installer, which prints its failures on its terminal).
SystemLog& NoSystemLog();

class FileEventLog final : public EventLog {
public:
    // Whether a log that is not there yet is made.
    enum class Missing { Create, Skip };

    // `path` relative to the current directory unless absolute; `node` 0 when unknown.
    FileEventLog(std::string path, int node, SystemLog& fallback = Syslog(),
                 Missing missing = Missing::Create)
        : path(std::move(path)), node(node), fallback(fallback), missing(missing) {}

    void Write(std::string_view event) override;

    // From Hold to WriteHeld, lines are kept in memory, each with the time it was written at,
    // and then appended in their order: the door puts its log off until its first screen is
    // on its way. WriteFirstHeld places a line before all those held, stamped with the moment
    // the hold began (for what the program did then but learnt the outcome of only later).
    void Hold();
    void WriteFirstHeld(std::string_view event);
    void WriteHeld();

    // The node the lines name from now on (the drop file's, once it is read).
    void SetNode(int number) { node = number; }

private:
    struct HeldLine {
        std::time_t when;
        std::string event;
    };
    void Append(std::time_t when, std::string_view event);

    std::string path;
    int node;
    SystemLog& fallback;
    Missing missing;
    bool holding = false;
    std::time_t heldSince = 0;
    std::vector<HeldLine> held;
};

}  // namespace zel
