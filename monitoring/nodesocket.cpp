#include "monitoring/nodesocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace zel {

namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr std::string_view kLockSuffix = ".lock";
constexpr int kBacklog = 16;

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string Join(const std::string& directory, const std::string& name) {
    return directory + "/" + name;
}

// The address of `name` in the directory open as `dirFd`. A path too long for a socket address
// is reached through the directory's descriptor instead, which names it in a few bytes.
sockaddr_un AddressOf(const std::string& directory, int dirFd, const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = Join(directory, name);
    if (path.size() >= sizeof address.sun_path) {
        path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    }
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

bool TakeLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

std::string BaseOf(const std::string& socketName) {
    return socketName.substr(0, socketName.size() - kSocketSuffix.size());
}

// The node number of "node12.sock", or none.
std::optional<int> NodeOfName(const std::string& name) {
    if (name.rfind("node", 0) != 0 || name.size() <= 4 + kSocketSuffix.size()) return std::nullopt;
    const std::string digits = BaseOf(name).substr(4);
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::atoi(digits.c_str());
}

}  // namespace

std::string NodeSocketDirectory(const std::string& doorDirectory) {
    const char* run = std::getenv("ZELGARTH_RUN");
    std::filesystem::path directory =
        run && *run ? std::filesystem::path(run) : std::filesystem::path(doorDirectory) / "nodes";
    std::error_code error;
    const auto absolute = std::filesystem::absolute(directory, error);
    std::string normal = (error ? directory : absolute).lexically_normal().string();
    // A trailing slash would have the directory's opening follow a link in its place.
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string NodeSocketName(int node) { return "node" + std::to_string(node) + std::string(kSocketSuffix); }

std::string FallbackSocketName(int pid) { return "pid" + std::to_string(pid) + std::string(kSocketSuffix); }

std::optional<unsigned> PeerUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
    return peer.uid;
}

bool PeerIsTrusted(int fd) {
    const auto user = PeerUser(fd);
    return user && (*user == geteuid() || *user == 0);
}

std::unique_ptr<NodeListener> NodeListener::Open(const std::string& directory, int node,
                                                 std::string& why) {
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        why = Reason("cannot make " + directory);
        return nullptr;
    }
    // Never through a link: one put in the directory's place would have the door make and
    // remove files wherever it points.
    const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        struct stat link {};
        why = lstat(directory.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
                  ? directory + " is a symbolic link; name the directory itself"
                  : Reason("cannot open " + directory);
        return nullptr;
    }
    struct stat found {};
    const bool statted = fstat(dirFd, &found) == 0;
    // Anyone else's directory could have our socket swapped for theirs.
    if (!statted || (found.st_uid != geteuid() && found.st_uid != 0)) {
        close(dirFd);
        why = directory + " belongs to another user" +
              (statted ? " (user " + std::to_string(found.st_uid) + ")" : "");
        return nullptr;
    }

    std::unique_ptr<NodeListener> listener(new NodeListener());
    listener->dirFd = dirFd;
    std::string nodeRefusal;
    if (node > 0 && listener->Claim(directory, NodeSocketName(node), nodeRefusal)) return listener;
    // The node's names are taken, or the node is unknown: this door takes names of its own.
    listener->removeLock = true;
    std::string pidRefusal;
    if (listener->Claim(directory, FallbackSocketName(getpid()), pidRefusal)) {
        listener->nodeNamesRefused = nodeRefusal;
        return listener;
    }
    why = "cannot listen in " + directory + ": " +
          (nodeRefusal.empty() ? "" : nodeRefusal + "; ") + pidRefusal;
    return nullptr;
}

bool NodeListener::Claim(const std::string& directory, const std::string& name,
                         std::string& refusal) {
    const std::string lockName = BaseOf(name) + std::string(kLockSuffix);
    const int lock = openat(dirFd, lockName.c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (lock < 0) {
        // A link in a sticky directory may be refused as a permission, not as a link.
        struct stat link {};
        refusal = fstatat(dirFd, lockName.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)
                      ? lockName + " is a symbolic link"
                      : Reason(lockName);
        return false;
    }
    // Only a lock file of this user's own counts: anyone else could hold it, or take it away.
    struct stat lockFound {};
    if (fstat(lock, &lockFound) != 0 || !S_ISREG(lockFound.st_mode) ||
        lockFound.st_uid != geteuid()) {
        close(lock);
        refusal = lockName + " is not a file of the door's user";
        return false;
    }
    if (!TakeLock(lock)) {
        close(lock);
        refusal = lockName + " is held by another live door";
        return false;
    }
    if (!ClearStaleSocket(directory, name, refusal)) {
        close(lock);
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        refusal = Reason("socket");
        close(lock);
        return false;
    }
    const sockaddr_un address = AddressOf(directory, dirFd, name);
    // The socket file is the user's alone from its first moment.
    const mode_t mask = umask(0177);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(mask);
    struct stat made {};
    if (!bound || listen(fd, kBacklog) != 0 ||
        fstatat(dirFd, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
        refusal = Reason("cannot listen on " + name);
        close(fd);
        close(lock);
        return false;
    }
    listenFd = fd;
    lockFd = lock;
    path = Join(directory, name);
    socketFile = Made{name, made.st_dev, made.st_ino};
    lockFile = Made{lockName, lockFound.st_dev, lockFound.st_ino};
    return true;
}

bool NodeListener::ClearStaleSocket(const std::string& directory, const std::string& name,
                                    std::string& refusal) {
    struct stat found {};
    if (fstatat(dirFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        refusal = Reason(name);
        return false;
    }
    if (!S_ISSOCK(found.st_mode)) {
        refusal = name + " is there and is no socket";
        return false;
    }
    if (found.st_uid != geteuid()) {
        refusal = name + " belongs to user " + std::to_string(found.st_uid);
        return false;
    }
    // The lock is ours, so a door of this node that made the socket has died, but only a
    // socket that refuses every connection is proven to be its leftover.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        refusal = Reason("socket");
        return false;
    }
    const sockaddr_un address = AddressOf(directory, dirFd, name);
    const bool answered = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    close(probe);
    if (answered || error != ECONNREFUSED) {
        refusal = answered || error == EAGAIN ? "a program listens on " + name
                                              : name + ": " + std::strerror(error);
        return false;
    }
    unlinkat(dirFd, name.c_str(), 0);
    return true;
}

void NodeListener::RemoveIfStillMade(const Made& made) {
    struct stat found {};
    if (fstatat(dirFd, made.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (found.st_dev == made.device && found.st_ino == made.inode) {
        unlinkat(dirFd, made.name.c_str(), 0);
    }
}

NodeListener::~NodeListener() {
    if (listenFd >= 0) {
        RemoveIfStillMade(socketFile);
        close(listenFd);
    }
    // A node's lock file stays: removing it while another door may have just opened it would
    // let two doors claim the node. A name made of the process id is this door's alone.
    if (removeLock && lockFd >= 0) RemoveIfStillMade(lockFile);
    if (lockFd >= 0) close(lockFd);
    if (dirFd >= 0) close(dirFd);
}

std::optional<NodeListener::Accepted> NodeListener::Accept() {
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return std::nullopt;
        }
        if (PeerIsTrusted(fd)) return Accepted{fd, -1};
        const auto user = PeerUser(fd);
        close(fd);
        return Accepted{-1, user ? static_cast<long>(*user) : -1};
    }
}

std::vector<std::string> NodeSocketsIn(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > kSocketSuffix.size() &&
            name.compare(name.size() - kSocketSuffix.size(), kSocketSuffix.size(), kSocketSuffix) == 0) {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto na = NodeOfName(a), nb = NodeOfName(b);
        if (na && nb) return *na < *nb;
        if (na || nb) return na.has_value();
        return a < b;
    });
    return names;
}

namespace {

// Whether the door at the other end of `fd`, on the socket `name` in the directory `dirFd`, may
// be watched; the reason when not.
bool DoorIsTrusted(int fd, int dirFd, const std::string& name, std::string& reason) {
    const auto door = PeerUser(fd);
    if (!door) {
        reason = "the door's user cannot be told";
        return false;
    }
    const uid_t self = geteuid();
    if (*door == self || *door == 0) return true;
    const std::string user = "user " + std::to_string(*door);
    if (self != 0) {
        reason = "the door runs as " + user;
        return false;
    }
    // Root may watch every user's doors, but not merely because it may talk to everyone: the
    // socket must be the door's user's, in a directory that no third user could have put it in.
    struct stat directory {};
    if (fstat(dirFd, &directory) != 0 || (directory.st_uid != *door && directory.st_uid != 0) ||
        (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "the door runs as " + user +
                 " in a directory that other users may write; it is not trusted";
        return false;
    }
    struct stat socketFile {};
    if (fstatat(dirFd, name.c_str(), &socketFile, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(socketFile.st_mode) || socketFile.st_uid != *door) {
        reason = "the door runs as " + user + " on a socket that is not that user's; it is not trusted";
        return false;
    }
    return true;
}

}  // namespace

int ConnectToNode(const std::string& path, std::string& why, bool* gone) {
    if (gone) *gone = false;
    const std::filesystem::path whole(path);
    const std::string directory = whole.parent_path().string();
    const std::string name = whole.filename().string();
    const int dirFd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        if (gone) *gone = errno == ENOENT;
        why = Reason(directory);
        return -1;
    }
    // Not waiting: a door that has stopped accepting must not stop the monitor with it.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = Reason("socket");
        close(dirFd);
        return -1;
    }
    const sockaddr_un address = AddressOf(directory, dirFd, name);
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        close(dirFd);
        close(fd);
        if (gone) *gone = error == ECONNREFUSED || error == ENOENT;
        if (error == ECONNREFUSED) {
            why = path + ": no door listens there (it has ended)";
        } else if (error == EAGAIN) {
            why = path + ": the door takes no connections now (it is stopped or busy)";
        } else {
            errno = error;
            why = Reason(path);
        }
        return -1;
    }
    // Another user's program posing as a door could feed us screens, so only doors that may
    // be trusted are taken.
    std::string reason;
    const bool trusted = DoorIsTrusted(fd, dirFd, name, reason);
    close(dirFd);
    if (!trusted) {
        why = path + ": " + reason;
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace zel
