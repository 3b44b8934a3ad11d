// Opening and locking for the file services: descriptors are close-on-exec (the sysop's shell
// must not inherit a lock), and a lock attempt that meets another holder waits for it about a
// second before it fails.
#include "platform/linux/files_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/linux/files_errors.h"

namespace zel::files {

OpenFile::OpenFile(OpenFile&& other) noexcept
    : descriptor(other.descriptor), path(std::move(other.path)), locked(other.locked) {
    other.descriptor = -1;
    other.locked = false;
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        Close();
        descriptor = other.descriptor;
        path = std::move(other.path);
        locked = other.locked;
        other.descriptor = -1;
        other.locked = false;
    }
    return *this;
}

void OpenFile::Lock(Sharing sharing, bool writable) {
    if (sharing == Sharing::DenyNone) return;
    struct flock lock {};
    lock.l_type = (sharing == Sharing::Compatibility && writable) ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however long it grows
    // Another node holds the file for the moment of its own operation (microseconds, mostly):
    // look again after a short sleep that doubles up to 20 ms, for about a second in all, as
    // DOS retried a sharing conflict before it failed it. A lock held longer is a real conflict.
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    auto pause = std::chrono::microseconds(500);
    int error = 0;
    for (;;) {
        if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0) {
            locked = true;
            return;
        }
        error = errno;
        const bool held = error == EAGAIN || error == EACCES || error == EINTR;
        if (!held || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    switch (error) {
        case EINTR:
        case EAGAIN:
        case EACCES:
        case ENOLCK: ThrowCode(ErrorCode::permissionDenied, path, "lock");
        // A file system without locks: sharing is not enforced there, as under DOS without
        // its sharing support; the operation goes on.
        case EINVAL:
        case EOPNOTSUPP:
        case ENOSYS: return;
        default: ThrowErrno(error, path, "lock");
    }
}

void OpenFile::RequireOrdinaryFile() const {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) ThrowErrno(errno, path, "open");
    if (!S_ISREG(info.st_mode)) ThrowCode(ErrorCode::pathFileAccessError, path, "open");
}

void OpenFile::Close() {
    if (descriptor < 0) return;
    if (locked) {
        struct flock unlock {};
        unlock.l_type = F_UNLCK;
        unlock.l_whence = SEEK_SET;
        ::fcntl(descriptor, F_OFD_SETLK, &unlock);
        locked = false;
    }
    ::close(descriptor);
    descriptor = -1;
}

OpenFile OpenOrThrow(const std::string& path, int flags, mode_t mode, std::string_view operation) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
        if (fd >= 0) return OpenFile(fd, path);
        if (errno != EINTR) ThrowErrno(errno, path, operation);
    }
}

void CheckName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        ThrowCode(ErrorCode::badFileName, std::string(name), "open");
    }
}

}  // namespace zel::files
