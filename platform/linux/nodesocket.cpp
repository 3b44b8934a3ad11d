#include "platform/linux/nodesocket.h"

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
    return (error ? directory : absolute).lexically_normal().string();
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
    const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        why = Reason("cannot open " + directory);
        return nullptr;
    }
    struct stat found {};
    const bool statted = fstat(dirFd, &found) == 0;
    // Someone else's directory could have our socket swapped for theirs.
    if (!statted || found.st_uid != geteuid()) {
        close(dirFd);
        why = directory + " belongs to another user";
        return nullptr;
    }

    std::unique_ptr<NodeListener> listener(new NodeListener());
    bool busy = false;
    bool claimed = false;
    if (node > 0) claimed = listener->Claim(dirFd, directory, NodeSocketName(node), busy);
    // The node's name is held by a live door (or unknown): this door takes a name of its own.
    if (!claimed && (node <= 0 || busy)) {
        listener->removeLock = true;
        claimed = listener->Claim(dirFd, directory, FallbackSocketName(getpid()), busy);
    }
    close(dirFd);
    if (!claimed) {
        why = busy ? "the socket name is in use" : Reason("cannot listen in " + directory);
        return nullptr;
    }
    return listener;
}

bool NodeListener::Claim(int dirFd, const std::string& directory, const std::string& name,
                         bool& busy) {
    busy = false;
    const std::string lockName = BaseOf(name) + std::string(kLockSuffix);
    const int lock = openat(dirFd, lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return false;
    if (!TakeLock(lock)) {
        busy = true;
        close(lock);
        return false;
    }
    // The lock is ours, so whatever socket has this name was left by a door that died.
    unlinkat(dirFd, name.c_str(), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        close(lock);
        return false;
    }
    const sockaddr_un address = AddressOf(directory, dirFd, name);
    // The socket file is the user's alone from its first moment.
    const mode_t mask = umask(0177);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(mask);
    if (!bound || listen(fd, kBacklog) != 0) {
        close(fd);
        close(lock);
        return false;
    }
    listenFd = fd;
    lockFd = lock;
    path = Join(directory, name);
    lockPath = Join(directory, lockName);
    return true;
}

NodeListener::~NodeListener() {
    if (listenFd >= 0) {
        unlink(path.c_str());
        close(listenFd);
    }
    // A node's lock file stays: removing it while another door may have just opened it would
    // let two doors claim the node. A name made of the process id is this door's alone.
    if (removeLock && lockFd >= 0) unlink(lockPath.c_str());
    if (lockFd >= 0) close(lockFd);
}

std::optional<int> NodeListener::Accept(const std::function<void(long user)>& refused) {
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return std::nullopt;
        }
        if (PeerIsTrusted(fd)) return fd;
        const auto user = PeerUser(fd);
        if (refused) refused(user ? static_cast<long>(*user) : -1);
        close(fd);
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

int ConnectToNode(const std::string& path, std::string& why, bool* stale) {
    if (stale) *stale = false;
    const std::filesystem::path whole(path);
    const std::string directory = whole.parent_path().string();
    const std::string name = whole.filename().string();
    const int dirFd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        why = Reason(directory);
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    const int error = errno;
    close(dirFd);
    if (result != 0) {
        errno = error;
        if (stale) *stale = error == ECONNREFUSED;
        why = error == ECONNREFUSED ? path + ": no door listens there (it has ended)" : Reason(path);
        close(fd);
        return -1;
    }
    // Another user's program posing as a door could feed us screens and ask for our shell, so
    // only doors of this user or root are taken; root itself may watch every user's doors.
    if (geteuid() != 0 && !PeerIsTrusted(fd)) {
        why = path + ": the door runs as another user";
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace zel
