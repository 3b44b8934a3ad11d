#include "door/visitlog.h"

#include "door/dropfile.h"

namespace zel {

namespace {

std::string_view Why(VisitEnd end) {
    switch (end) {
        case VisitEnd::CallersChoice: return "the caller's choice";
        case VisitEnd::TimeLimit: return "time limit";
        case VisitEnd::Inactivity: return "inactivity";
        case VisitEnd::CarrierLost: return "carrier lost";
        case VisitEnd::EndRequest: return "end request";
        case VisitEnd::SysopHangUp: return "sysop hang-up";
        case VisitEnd::SysopReturn: return "sysop sent the caller back";
        case VisitEnd::Error: return "error";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new one lacks its words.
    return "unknown";
}

}  // namespace

std::string VisitStartEvent(const CallerInfo& caller, DropFileKind kind, std::string_view line,
                            int minutes) {
    const std::string kindName = kind == DropFileKind::Local ? "local mode" : KindName(kind);
    return "visit start: caller " + caller.userName + ", " + kindName + ", line " +
           std::string(line) + ", " + std::to_string(minutes) + " minutes";
}

int AllowanceMinutes(std::int32_t allowance) {
    constexpr std::int32_t kSecondsAMinute = 60;
    if (allowance <= 0) return 0;
    return static_cast<int>((static_cast<std::int64_t>(allowance) + kSecondsAMinute - 1) / kSecondsAMinute);
}

std::string VisitEndEvent(const Door& door) {
    std::string event = "visit end: ";
    const Supervision& supervision = door.supervision;
    event += Why(supervision.End());
    if (supervision.End() == VisitEnd::Error && !supervision.ErrorReason().empty()) {
        event += ", " + supervision.ErrorReason();
    }
    return event;
}

std::string StartUpFailureEvent(std::string_view doorDirectory, std::string_view pathGiven,
                                std::string_view message) {
    std::string event = "start-up failed in " + std::string(doorDirectory);
    if (!pathGiven.empty()) {
        event += " for drop file \"" + std::string(pathGiven) + "\"";
        if (!pathGiven.starts_with('/')) {
            event += " (" + std::string(doorDirectory) + "/" + std::string(pathGiven) + ")";
        }
    }
    return event + ": " + std::string(message);
}

}  // namespace zel
