#include "platform/linux/eventlog.h"

#include <unistd.h>

#include <cstdio>

#include "platform/linux/files.h"

namespace zel {

std::string EventLogLine(const std::tm& when, int node, long pid, std::string_view event) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d node %d pid %ld ",
                  when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min,
                  when.tm_sec, node, pid);
    std::string line = stamp;
    line.reserve(line.size() + event.size());
    for (const char ch : event) {
        const auto byte = static_cast<unsigned char>(ch);
        line.push_back(byte < 32 || byte == 127 ? '?' : ch);
    }
    return line;
}

void FileEventLog::Write(std::string_view event) {
    const std::time_t now = std::time(nullptr);
    if (holding) {
        held.push_back({now, std::string(event)});
        return;
    }
    Append(now, event);
}

void FileEventLog::Hold() {
    if (holding) return;
    holding = true;
    heldSince = std::time(nullptr);
}

void FileEventLog::WriteFirstHeld(std::string_view event) {
    if (!holding) {
        Write(event);
        return;
    }
    held.insert(held.begin(), HeldLine{heldSince, std::string(event)});
}

void FileEventLog::WriteHeld() {
    holding = false;
    for (const HeldLine& line : held) Append(line.when, line.event);
    held.clear();
}

void FileEventLog::Append(std::time_t when, std::string_view event) {
    std::tm local{};
    localtime_r(&when, &local);
    try {
        LinuxFileSystem(".").AppendLine(path, EventLogLine(local, node, static_cast<long>(getpid()), event));
    } catch (const FileError&) {
        // The sysop loses a line of the log; the caller loses nothing.
    }
}

}  // namespace zel
