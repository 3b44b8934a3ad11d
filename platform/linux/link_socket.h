// Opening the caller's line when it is a socket: one the host handed over by its descriptor,
// or a connection the door makes back to a listener of the host. Each answers a descriptor for
// the resident driver, or the reason there is none, in one line for the sysop. Used by
// LinuxLinkDrivers (links.cpp).
#pragma once

#include <string>

namespace zel::links {

struct OpenedLine {
    int fd = -1;         // the connection, or -1
    std::string reason;  // why there is none, with -1
};

// Descriptor `fd` as the caller's line: it must be open and a connected stream socket. It is
// kept from programs the door starts.
OpenedLine InheritedSocket(int fd);

// A connection to `host` (a name or a numeric address) on `port`, tried for each address the
// name has, each for a few seconds at the most.
OpenedLine ConnectBack(const std::string& host, int port);

}  // namespace zel::links
