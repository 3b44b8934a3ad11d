#include "platform/linux/endrequests.h"

namespace zel {

namespace {

// A signal handler can reach nothing but a flag of static storage; every instance reports it.
volatile sig_atomic_t endRequested = 0;

void NoteEndRequest(int) { endRequested = 1; }

void Install(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking poll or read returns with EINTR
    sigaction(sig, &action, old);
}

// A door started with hang-ups or interrupts ignored (nohup, a background job) keeps them so.
void InstallUnlessIgnored(int sig, struct sigaction* old) {
    Install(sig, NoteEndRequest, old);
    if (old->sa_handler == SIG_IGN) sigaction(sig, old, nullptr);
}

}  // namespace

SignalEndRequests::SignalEndRequests() {
    Install(SIGTERM, NoteEndRequest, &oldTerm);
    InstallUnlessIgnored(SIGHUP, &oldHup);
    InstallUnlessIgnored(SIGINT, &oldInt);
    Install(SIGPIPE, SIG_IGN, &oldPipe);
}

SignalEndRequests::~SignalEndRequests() {
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
}

bool SignalEndRequests::EndRequested() { return endRequested != 0; }

}  // namespace zel
