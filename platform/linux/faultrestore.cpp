#include "platform/linux/faultrestore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

struct Entry {
    int fd = -1;
    termios settings{};
    char closing[255];
    std::size_t length = 0;
};

// A few terminals at most (the sysop's, its output side, a caller's pty); a fixed table that
// the handler can walk without allocating.
Entry entries[4];

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

void GiveBack(int sig) {
    for (Entry& entry : entries) {
        if (entry.fd < 0) continue;
        if (entry.length > 0) (void)!write(entry.fd, entry.closing, entry.length);
        tcsetattr(entry.fd, TCSANOW, &entry.settings);
    }
    // SA_RESETHAND has put the default action back: the fault, met again on return (or raised
    // again here for one that was sent), ends the process as it would have.
    raise(sig);
}

void InstallHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = GiveBack;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : kFaults) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A handler someone else put there (a sanitizer's) keeps its place.
        if (old.sa_handler == SIG_DFL) sigaction(sig, &action, nullptr);
    }
}

}  // namespace

void GiveBackOnFault(int fd, const termios& settings, std::string_view closing) {
    InstallHandlers();
    Entry* slot = nullptr;
    for (Entry& entry : entries) {
        if (entry.fd == fd) slot = &entry;
    }
    for (Entry& entry : entries) {
        if (!slot && entry.fd < 0) slot = &entry;
    }
    if (!slot) return;
    slot->fd = -1;  // not used half written
    slot->settings = settings;
    slot->length = std::min(closing.size(), sizeof slot->closing);
    std::memcpy(slot->closing, closing.data(), slot->length);
    slot->fd = fd;
}

void ForgetOnFault(int fd) {
    for (Entry& entry : entries) {
        if (entry.fd == fd) entry.fd = -1;
    }
}

}  // namespace zel
