#include "installer/newdoordirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zel {

namespace {

std::string SystemError(int error) { return std::strerror(error); }

// A directory's entries but "." and "..", sorted; false with errno set when it cannot be read.
bool ListNames(int directoryFd, std::vector<std::string>& names) {
    const int listFd = fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) return false;
    DIR* listing = fdopendir(listFd);
    if (listing == nullptr) {
        const int error = errno;
        close(listFd);
        errno = error;
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    closedir(listing);
    errno = error;
    std::sort(names.begin(), names.end());
    return error == 0;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies `name` from one directory to the other as a new file with the source's permission
// bits; false with errno set on failure (the new file may then be partly written).
bool CopyFile(int fromFd, int toFd, const std::string& name, mode_t mode, bool& made) {
    const int in = openat(fromFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out =
        openat(toFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        close(in);
        errno = error;
        return false;
    }
    made = true;
    bool done = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            done = got == 0;
            break;
        }
        if (!WriteAll(out, buffer, static_cast<std::size_t>(got))) {
            done = false;
            break;
        }
    }
    // The mode is set after the file is written, so that the umask does not narrow it.
    if (done && fchmod(out, mode & 0777) != 0) done = false;
    const int error = errno;
    close(in);
    if (close(out) != 0 && done) return false;
    errno = error;
    return done;
}

}  // namespace

std::string MakeDoorDirectory(const std::string& directory, const std::string& demo) {
    const int demoFd = open(demo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> demoNames;
    if (demoFd < 0 || !ListNames(demoFd, demoNames)) {
        const std::string why = SystemError(errno);
        if (demoFd >= 0) close(demoFd);
        return "the demo door directory " + demo + " cannot be read: " + why;
    }

    bool madeDirectory = false;
    struct stat found {};
    if (stat(directory.c_str(), &found) != 0) {
        if (errno != ENOENT || mkdir(directory.c_str(), 0777) != 0) {
            const std::string why = SystemError(errno);
            close(demoFd);
            return "cannot make " + directory + ": " + why;
        }
        madeDirectory = true;
    } else if (!S_ISDIR(found.st_mode)) {
        close(demoFd);
        return directory + " is there already and is no directory; nothing was changed";
    }
    const int targetFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> present;
    if (targetFd < 0 || !ListNames(targetFd, present)) {
        const std::string why = SystemError(errno);
        if (targetFd >= 0) close(targetFd);
        if (madeDirectory) rmdir(directory.c_str());
        close(demoFd);
        return "cannot read " + directory + ": " + why;
    }
    if (!present.empty()) {
        close(targetFd);
        close(demoFd);
        return directory + " is not empty: --new makes a door directory only in a new or " +
               "empty one; nothing was changed";
    }

    std::vector<std::string> copied;
    std::string problem;
    for (const std::string& name : demoNames) {
        struct stat source {};
        if (fstatat(demoFd, name.c_str(), &source, 0) != 0 || !S_ISREG(source.st_mode)) {
            continue;  // what is not an ordinary file belongs to no door directory
        }
        bool made = false;
        if (!CopyFile(demoFd, targetFd, name, source.st_mode, made)) {
            problem = "cannot copy " + demo + "/" + name + " into " + directory + ": " +
                      SystemError(errno);
            if (made) copied.push_back(name);
            break;
        }
        copied.push_back(name);
    }
    if (!problem.empty()) {
        // Nothing half made stays: the copies go, and the directory if it was made here.
        for (const std::string& name : copied) unlinkat(targetFd, name.c_str(), 0);
        if (madeDirectory) rmdir(directory.c_str());
    }
    close(targetFd);
    close(demoFd);
    return problem;
}

}  // namespace zel
