// How the caller's line is reached, as the door's command line and drop file decide it. The
// door's entry (door/main.cpp) fills it; the link drivers (links.cpp) open the line from it.
#pragma once

#include <string>

namespace zel {

struct LineSettings {
    // Stdio: the caller is on standard input and output (a pty, a socket or a pipe the host
    // handed over). Socket: an inherited socket descriptor. ConnectBack: a connection the door
    // makes to a listener the host opened (normally on the loopback address).
    enum class Method { Stdio, Socket, ConnectBack };
    Method method = Method::Stdio;
    int socketFd = -1;        // with Socket
    std::string connectHost;  // with ConnectBack
    int connectPort = 0;      // with ConnectBack
    bool telnet = false;      // the door speaks telnet on a line it owns (--telnet)
    bool utf8 = false;        // the door's screens go out as UTF-8, not CP437 (--utf8)
    // The caller's keys come as UTF-8 and are taken as CP437 (--utf8, and --utf8-keys alone for
    // a host that turns the door's screens into UTF-8 itself but passes the keys on untouched).
    bool utf8Keys = false;
    // With Stdio: whether a serial device named by ZELGARTH_COMn for the port is used instead
    // (false with --stdio, which asks for standard input and output whatever else is set).
    bool serialDevices = true;
};

}  // namespace zel
