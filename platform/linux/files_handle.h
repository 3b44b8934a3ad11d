// One open file of an operation of the file services, with the DOS sharing mode taken as an
// open-file-description lock that waits a moment for another holder. Closing (the destructor) unlocks and closes.
// Used by files*.cpp of this folder, and by the event log for its appends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zel::files {

// How long a lock attempt waits for another node to let go before it fails with code 70.
inline constexpr std::chrono::milliseconds kLockPatience{1000};

class OpenFile {
public:
    OpenFile() = default;
    OpenFile(int fd, std::string path) : descriptor(fd), path(std::move(path)) {}
    ~OpenFile() { Close(); }
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return descriptor; }
    const std::string& name() const { return path; }

    // Takes the whole-file lock of `sharing` (DenyWrite shared, Compatibility exclusive,
    // DenyNone none); throws FileError 70 when another open file holds a conflicting lock for
    // longer than kLockPatience.
    // An exclusive lock needs the file open for writing; a read-only file gets a shared one.
    void Lock(Sharing sharing, bool writable);
    // Throws FileError 75 unless the file is an ordinary file (a directory, a pipe, a device).
    void RequireOrdinaryFile() const;
    // Unlocks and closes; safe to call twice.
    void Close();

private:
    int descriptor = -1;
    std::string path;
    bool locked = false;
};

// Opens `path` with `flags` (close-on-exec, no controlling tty and no waiting on a pipe are
// added); throws FileError with the code of the failure.
OpenFile OpenOrThrow(const std::string& path, int flags, mode_t mode, std::string_view operation);

// Throws FileError 64 for a name no file can have: empty, or holding a NUL byte.
void CheckName(std::string_view name);

}  // namespace zel::files
