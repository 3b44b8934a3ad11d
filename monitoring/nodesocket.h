// Where a sysop's monitor finds the doors, and who may connect: one Unix socket per node in a
// directory of the door's user (made with mode 0700; ZELGARTH_RUN names it, else "nodes" in the
// door's directory). A lock file held for the door's life tells a live door's socket from one
// left by a door that died, which is replaced; nothing else found under a node's names is ever
// removed: the door takes names of its own instead. Both ends check the peer's credentials on
// every connection: only the same user, or root; root's monitor watches another user's door
// only where no third user could have put its socket. Nothing listens on a network address.
// Used by the door's monitor server and by zelmon.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// The directory of the node sockets: $ZELGARTH_RUN when set and not empty, else "nodes" under
// `doorDirectory`; made absolute, without a trailing slash.
std::string NodeSocketDirectory(const std::string& doorDirectory);

// The socket's file name for a node (node1.sock), and for a door that cannot use it (its
// number unknown, or the node's names taken): one made of the process id.
std::string NodeSocketName(int node);
std::string FallbackSocketName(int pid);

// The user of the process at the other end of a connected socket; none when unknown.
std::optional<unsigned> PeerUser(int fd);
// True when the connected peer is this process's user or root.
bool PeerIsTrusted(int fd);

// The door's listening socket for its node. The directory is made when missing; a symbolic
// link, a path that is no directory, or a directory owned by anyone but the door's user or root
// is refused.
class NodeListener {
public:
    // Listens for the node (0 = unknown); nullptr, with the reason in `why`, when it cannot.
    // When the node's names are taken (held by another live door, or anything but a socket
    // this user left behind), the listener takes the process id's names and says why in
    // NodeNamesRefused.
    static std::unique_ptr<NodeListener> Open(const std::string& directory, int node,
                                              std::string& why);
    ~NodeListener();
    NodeListener(const NodeListener&) = delete;
    NodeListener& operator=(const NodeListener&) = delete;

    int Handle() const { return listenFd; }
    const std::string& Path() const { return path; }
    // Why the node's own names were not used; empty when they are, or the node is unknown.
    const std::string& NodeNamesRefused() const { return nodeNamesRefused; }
    // A connection taken from the socket's queue: a trusted peer's descriptor, non-blocking and
    // close-on-exec, or one from anyone else, closed here unanswered (`fd` -1), with the peer's
    // user (-1 when unknown) for the log.
    struct Accepted {
        int fd = -1;
        long refusedUser = -1;
    };
    // The next waiting connection; none when nobody waits.
    std::optional<Accepted> Accept();

private:
    // A file this listener made, known by its inode so that only that file is ever removed.
    struct Made {
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
    };

    NodeListener() = default;
    bool Claim(const std::string& directory, const std::string& name, std::string& refusal);
    bool ClearStaleSocket(const std::string& directory, const std::string& name,
                          std::string& refusal);
    void RemoveIfStillMade(const Made& made);

    int dirFd = -1;
    int listenFd = -1;
    int lockFd = -1;
    std::string path;
    Made socketFile, lockFile;
    bool removeLock = false;
    std::string nodeNamesRefused;
};

// The socket files in the directory, sorted by node number and then by name.
std::vector<std::string> NodeSocketsIn(const std::string& directory);

// Connects to a door's socket without waiting and checks that the door may be trusted: it
// runs as this user or root, or (for root) as the user who owns both the socket and its
// directory, a directory no other user may write. The descriptor (blocking, close-on-exec), or
// -1 with the reason in `why`; `gone` tells a door that is not there (no socket, or one nobody
// listens on) from other failures.
int ConnectToNode(const std::string& path, std::string& why, bool* gone = nullptr);

}  // namespace zel
