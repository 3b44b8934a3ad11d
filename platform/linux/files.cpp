// The DOS file operations of LinuxFileSystem: whole-file and streaming reads, the one-write
// append, and replacement through a temporary name. Each opens, locks, works and closes within
// the call (a streaming reader holds its file until it is destroyed). Names go through Resolve;
// FindFirst and Resolve themselves are in files_names.cpp.
#include "platform/linux/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <limits>

#include "platform/linux/files_errors.h"
#include "platform/linux/files_handle.h"

namespace zel {

namespace {

using files::OpenFile;

// Reads up to `size` bytes, retrying an interrupted call; throws FileError on failure.
std::size_t ReadSome(const OpenFile& file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(file.fd(), buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) files::ThrowErrno(errno, file.name(), "read");
    }
}

// Writes all of `bytes`; returns 0 on success, else the errno of the failure (ENOSPC for a
// write that stopped short without one).
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (put == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

OpenFile OpenForReading(const LinuxFileSystem& system, std::string_view name, Sharing sharing) {
    files::CheckName(name);
    OpenFile file = files::OpenOrThrow(system.Resolve(name), O_RDONLY, 0, "open");
    file.RequireOrdinaryFile();
    // Reads never need an exclusive lock: in compatibility mode they take a shared one, which
    // still keeps every appender out.
    file.Lock(sharing, false);
    return file;
}

// A streaming reader over one open, locked file; reads 4 KB at a time underneath, so that a
// screen file shown in pieces of 12 bytes costs one system call per 4 KB.
class LinuxFileReader final : public FileReader {
public:
    explicit LinuxFileReader(OpenFile file) : file(std::move(file)) {}

    std::size_t Read(char* out, std::size_t size) override {
        if (size == 0) return 0;
        if (next == filled) {
            if (size >= sizeof buffer) return ReadSome(file, out, size);
            next = 0;
            filled = ReadSome(file, buffer, sizeof buffer);
            if (filled == 0) return 0;
        }
        const std::size_t count = std::min(size, filled - next);
        std::memcpy(out, buffer + next, count);
        next += count;
        return count;
    }

    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
        for (;;) {
            const ssize_t got = ::pread(file.fd(), out, size, static_cast<off_t>(offset));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) files::ThrowErrno(errno, file.name(), "read");
        }
    }

private:
    OpenFile file;
    char buffer[4096];
    std::size_t next = 0;
    std::size_t filled = 0;
};

// Where the bytes of a replacement go first: a hidden name beside the target, unique to this
// process, so that a crash leaves at worst a stray hidden file and never a half-written target.
std::string TemporaryNameFor(const std::string& target) {
    const auto slash = target.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    return directory + "." + leaf + ".tmp." + std::to_string(::getpid());
}

// The file a replacement has to land on: the target of a symbolic link, so that a sysop's
// link to a shared configuration file stays a link.
std::string FollowLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return path;
    return real;
}

// Empties the open, locked file and writes `bytes` into it: owner and mode stay as they are,
// though a reader that ignores the lock could see it half written.
void RewriteInPlace(const OpenFile& file, std::string_view bytes) {
    if (::ftruncate(file.fd(), 0) != 0) files::ThrowErrno(errno, file.name(), "replace");
    if (::lseek(file.fd(), 0, SEEK_SET) < 0) files::ThrowErrno(errno, file.name(), "replace");
    if (const int error = WriteAll(file.fd(), bytes)) files::ThrowErrno(error, file.name(), "replace");
    if (::fsync(file.fd()) != 0) files::ThrowErrno(errno, file.name(), "replace");
}

}  // namespace

LinuxFileSystem::LinuxFileSystem(std::string baseDirectory) : base(std::move(baseDirectory)) {}

std::string LinuxFileSystem::ReadAll(std::string_view name, Sharing sharing) {
    // A file read whole must fit in memory; a larger one (a sparse or runaway file) is a
    // failure of that file for the error trap, never an exception it cannot name.
    constexpr off_t kLargestWholeRead = off_t{1} << 30;
    const auto tooLarge = [&] {
        return FileError(ErrorCode::outOfMemory, std::string(name),
                         ErrorCodeText(ErrorCode::outOfMemory) + ": " + std::string(name));
    };
    OpenFile file = OpenForReading(*this, name, sharing);
    std::string bytes;
    struct stat info {};
    if (::fstat(file.fd(), &info) == 0 && info.st_size > 0) {
        if (info.st_size > kLargestWholeRead) throw tooLarge();
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[65536];
    while (const std::size_t got = ReadSome(file, chunk, sizeof chunk)) {
        if (bytes.size() + got > static_cast<std::size_t>(kLargestWholeRead)) throw tooLarge();
        bytes.append(chunk, got);
    }
    return bytes;
}

std::unique_ptr<FileReader> LinuxFileSystem::OpenRead(std::string_view name, Sharing sharing) {
    return std::make_unique<LinuxFileReader>(OpenForReading(*this, name, sharing));
}

void LinuxFileSystem::AppendLine(std::string_view name, std::string_view line) {
    files::CheckName(name);
    const std::string path = Resolve(name);
    // Read and write, so that the last byte can be looked at; write only when refused that.
    constexpr int kAppend = O_APPEND | O_CREAT;
    bool readable = true;
    OpenFile file;
    const int fd = ::open(path.c_str(), O_RDWR | kAppend | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd >= 0) {
        file = OpenFile(fd, path);
    } else if (errno == EACCES) {
        readable = false;
        file = files::OpenOrThrow(path, O_WRONLY | kAppend, 0644, "append to");
    } else {
        files::ThrowErrno(errno, path, "append to");
    }
    file.RequireOrdinaryFile();
    file.Lock(Sharing::Compatibility, true);

    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) files::ThrowErrno(errno, path, "append to");
    const off_t oldSize = info.st_size;
    std::string record;
    record.reserve(line.size() + 4);
    if (readable && oldSize > 0) {
        char last = '\n';
        if (::pread(file.fd(), &last, 1, oldSize - 1) == 1 && last != '\n') record = "\r\n";
    }
    record.append(line);
    record.append("\r\n");

    // One write, so that no other appender's line and no crash can split the record.
    ssize_t put;
    do {
        put = ::write(file.fd(), record.data(), record.size());
    } while (put < 0 && errno == EINTR);
    if (put == static_cast<ssize_t>(record.size())) return;
    const int error = put < 0 ? errno : ENOSPC;
    if (put > 0 && ::ftruncate(file.fd(), oldSize) != 0) {
        // The half line cannot be taken back; the failure is still reported.
    }
    files::ThrowErrno(error, path, "append to");
}

void LinuxFileSystem::Replace(std::string_view name, std::string_view bytes) {
    files::CheckName(name);
    const std::string target = FollowLink(Resolve(name));

    // An existing file is held with an exclusive lock while it is replaced, so that a deny-write
    // reader refuses the replacement (70), as under DOS; it keeps its permissions.
    OpenFile existing;
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) files::ThrowCode(ErrorCode::pathFileAccessError, target, "replace");
        existing = files::OpenOrThrow(target, O_WRONLY, 0, "replace");
        existing.Lock(Sharing::Compatibility, true);
    }

    const std::string temporary = TemporaryNameFor(target);
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST && attempt == 0) {
            ::unlink(temporary.c_str());  // left by an earlier run that had this process number
        } else if (fd < 0 && errno != EINTR) {
            break;
        }
    }
    if (fd < 0) {
        // A directory where no file may be made (read-only, or not ours) with the file itself
        // writable: the file is rewritten where it is, as DOS emptied and wrote it.
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM)) return RewriteInPlace(existing, bytes);
        files::ThrowErrno(error, temporary, "replace");
    }

    auto fail = [&](int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        files::ThrowErrno(error, target, "replace");
    };
    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only the owner or root may give a file away: a file of another owner that we may
            // write keeps its owner by being rewritten in place instead.
            ::close(fd);
            ::unlink(temporary.c_str());
            return RewriteInPlace(existing, bytes);
        }
    }
    if (const int error = WriteAll(fd, bytes)) fail(error);
    if (::fsync(fd) != 0) fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno);
}

}  // namespace zel
