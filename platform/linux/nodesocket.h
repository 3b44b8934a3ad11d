// Where a sysop's monitor finds the doors, and who may connect: one Unix socket per node in a
// directory of the door's user (made with mode 0700; ZELGARTH_RUN names it, else "nodes" in the
// door's directory). A lock file held for the door's life tells a live door's socket from one
// left by a door that died, which is replaced. Both ends check the peer's credentials on every
// connection: only the same user, or root. Nothing listens on a network address. Used by the
// door's monitor server and by zelmon.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// The directory of the node sockets: $ZELGARTH_RUN when set and not empty, else "nodes" under
// `doorDirectory`; made absolute.
std::string NodeSocketDirectory(const std::string& doorDirectory);

// The socket's file name for a node (node1.sock), and for a door that cannot use it (its
// number unknown, or the name held by another live door): one made of the process id.
std::string NodeSocketName(int node);
std::string FallbackSocketName(int pid);

// The user of the process at the other end of a connected socket; none when unknown.
std::optional<unsigned> PeerUser(int fd);
// True when the connected peer is this process's user or root.
bool PeerIsTrusted(int fd);

// The door's listening socket for its node. The directory is made when missing; one owned by
// another user, or a path that is no directory, is refused.
class NodeListener {
public:
    // Listens for the node (0 = unknown); nullptr, with the reason in `why`, when it cannot.
    static std::unique_ptr<NodeListener> Open(const std::string& directory, int node,
                                              std::string& why);
    ~NodeListener();
    NodeListener(const NodeListener&) = delete;
    NodeListener& operator=(const NodeListener&) = delete;

    int Handle() const { return listenFd; }
    const std::string& Path() const { return path; }
    // The next waiting connection from a trusted peer, non-blocking and close-on-exec; none
    // when nobody waits. Connections from anyone else are closed here unanswered, each told to
    // `refused` with the peer's user (-1 when unknown).
    std::optional<int> Accept(const std::function<void(long user)>& refused = {});

private:
    NodeListener() = default;
    bool Claim(int dirFd, const std::string& directory, const std::string& name, bool& busy);

    int listenFd = -1;
    int lockFd = -1;
    std::string path;
    std::string lockPath;
    bool removeLock = false;
};

// The socket files in the directory, sorted by node number and then by name.
std::vector<std::string> NodeSocketsIn(const std::string& directory);

// Connects to a door's socket and checks that the door runs as this user or root (root may
// connect to any user's door). The
// descriptor (blocking, close-on-exec), or -1 with the reason in `why`; `stale` tells a socket
// whose door is gone (nobody listens) from other failures.
int ConnectToNode(const std::string& path, std::string& why, bool* stale = nullptr);

}  // namespace zel
