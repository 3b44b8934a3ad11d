#include "platform/linux/eventlog.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/linux/files.h"
#include "platform/linux/files_handle.h"

namespace zel {

namespace {

class SyslogSystemLog final : public SystemLog {
public:
    void Write(std::string_view line) override {
        // The ident is the program's name (the default): the door and the installer both.
        ::openlog(nullptr, LOG_PID, LOG_USER);
        ::syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
    }
};

class DroppingSystemLog final : public SystemLog {
public:
    void Write(std::string_view) override {}
};

// Why `path` cannot be the log, when something other than an ordinary file stands there.
std::string RefusalOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "it cannot be opened";
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link, which the log never follows";
    if (S_ISDIR(info.st_mode)) return "it is a directory";
    return "it is not an ordinary file";
}

// Appends `line` and its CR LF to the log at `path` in one write, under an exclusive lock;
// returns why it could not, or nothing when it did.
std::optional<std::string> AppendToLog(const std::string& path, std::string_view line, bool create) {
    // O_NOFOLLOW: a link planted at the log's name (in a shared directory, say) would otherwise
    // make the door append to whatever file it names. O_NONBLOCK keeps a FIFO from holding the
    // door; it is refused below with every other thing that is not an ordinary file.
    const int flags = O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
    // Read and write, so that the last byte can be looked at; write only when refused that.
    bool readable = true;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(path.c_str(), O_WRONLY | flags, 0644);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENXIO || error == EISDIR) return RefusalOf(path);
        // In a sticky directory open to all (/tmp, say) the kernel refuses O_CREAT on another
        // user's link with EACCES before O_NOFOLLOW is looked at: the sysop is still told what
        // stands there, not that the door lacks a right it was never going to use.
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return RefusalOf(path);
        return std::strerror(error);
    }
    files::OpenFile file(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return RefusalOf(path);
    try {
        file.Lock(Sharing::Compatibility, true);
    } catch (const FileError& error) {
        if (error.code == ErrorCode::permissionDenied) return "held by another process for too long";
        return error.what();
    }
    // The size once the lock is held: another node's line may have come meanwhile.
    if (::fstat(fd, &info) != 0) return std::strerror(errno);
    std::string record;
    record.reserve(line.size() + 4);
    if (readable && info.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') record = "\r\n";
    }
    record.append(line);
    record.append("\r\n");
    // One write, so that no other appender's line and no crash can split the record.
    ssize_t put;
    do {
        put = ::write(fd, record.data(), record.size());
    } while (put < 0 && errno == EINTR);
    if (put == static_cast<ssize_t>(record.size())) return std::nullopt;
    const int error = put < 0 ? errno : ENOSPC;
    if (put > 0 && ::ftruncate(fd, info.st_size) != 0) {
        // The half line cannot be taken back; the failure is still reported.
    }
    return std::strerror(error);
}

// The log's path as the sysop would look for it: absolute, from the door's directory.
std::string Absolute(const std::string& path) {
    return path.starts_with('/') ? path : CurrentDirectory() + "/" + path;
}

}  // namespace

std::string CurrentDirectory() {
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string(".");
}

SystemLog& Syslog() {
    static SyslogSystemLog log;
    return log;
}

SystemLog& NoSystemLog() {
    static DroppingSystemLog log;
    return log;
}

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
    const long pid = static_cast<long>(getpid());
    const std::string line = EventLogLine(local, node, pid, event);
    const std::string resolved = LinuxFileSystem(".").Resolve(path);
    const bool create = missing == Missing::Create;
    struct stat info {};
    if (!create && ::lstat(resolved.c_str(), &info) != 0 && errno == ENOENT) return;
    const std::optional<std::string> refused = AppendToLog(resolved, line, create);
    if (!refused) return;
    // The sysop loses nothing: the system log has the event (its own stamp names the time and
    // the process), with why the log did not take it.
    const std::size_t stamp = EventLogLine(local, node, pid, "").size();
    fallback.Write("node " + std::to_string(node) + ": " + line.substr(stamp) + " (not in the log " +
                   Absolute(resolved) + ": " + *refused + ")");
}

}  // namespace zel
