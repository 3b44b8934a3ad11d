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

}  // namespace

std::vector<int> EndRequestSignals() {
    std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    return signals;
}

sigset_t SignalEndRequests::Requests() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : EndRequestSignals()) sigaddset(&set, sig);
    return set;
}

SignalEndRequests::SignalEndRequests(RealTime realTime)
    : realTimeLater(realTime == RealTime::Later) {
    std::vector<int> requests = EndRequestSignals();
    saved.reserve(requests.size() + 2);  // and the two ignored below
    if (realTimeLater) {
        sigemptyset(&realTimeBlocked);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&realTimeBlocked, sig);
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &realTimeBlocked, &before);
        // Those the process had blocked already stay blocked after InstallRealTime.
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
            if (sigismember(&before, sig) == 1) sigdelset(&realTimeBlocked, sig);
        }
        std::erase_if(requests, [](int sig) { return sig >= SIGRTMIN && sig <= SIGRTMAX; });
    }
    InstallEach(requests);
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        Saved entry{sig, {}};
        Install(sig, SIG_IGN, &entry.old);
        saved.push_back(entry);
    }
}

void SignalEndRequests::InstallEach(const std::vector<int>& signals) {
    for (int sig : signals) {
        Saved entry{sig, {}};
        Install(sig, NoteEndRequest, &entry.old);
        // A door started with the signal ignored keeps it so; SIGTERM always ends it.
        if (sig != SIGTERM && entry.old.sa_handler == SIG_IGN) sigaction(sig, &entry.old, nullptr);
        saved.push_back(entry);
    }
}

void SignalEndRequests::InstallRealTime() {
    if (!realTimeLater) return;
    realTimeLater = false;
    std::vector<int> realTime;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) realTime.push_back(sig);
    InstallEach(realTime);
    pthread_sigmask(SIG_UNBLOCK, &realTimeBlocked, nullptr);
}

SignalEndRequests::~SignalEndRequests() {
    if (realTimeLater) pthread_sigmask(SIG_UNBLOCK, &realTimeBlocked, nullptr);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) sigaction(it->sig, &it->old, nullptr);
}

bool SignalEndRequests::EndRequested() { return endRequested != 0; }

}  // namespace zel
