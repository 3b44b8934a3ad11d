// Requests from outside to end the visit: every signal whose default would end the process
// (SIGTERM and SIGHUP from the BBS or a terminal going away, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals) ends
// it as SIGTERM does, so the terminals are always given back; the sysop's own Ctrl+C and Ctrl+
// backslash are ordinary keys, since the terminal is in raw mode. A signal found ignored at the
// start (nohup, a background job) stays ignored, but for SIGTERM. SIGPIPE is ignored, so a closed
// connection is a failed write, and SIGXFSZ too, so a file grown past its limit is a failed
// write for the file's own error. Handlers are installed without SA_RESTART, so a sleeping poll
// wakes. The faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP) are not requests:
// faultrestore.h gives the terminals back before the process dies of them.
#pragma once

#include <signal.h>

#include <vector>

#include "platform/platform.h"

namespace zel {

// The signals taken as requests to end, in the order they are installed.
std::vector<int> EndRequestSignals();

class SignalEndRequests final : public EndRequests {
public:
    // When the real-time signals' handlers are installed: with the others, or only at
    // InstallRealTime, the signals blocked until then. A real-time signal that comes meanwhile
    // waits, and is an end request the moment its handler is in place: the door saves the
    // thirty-odd system calls until its first screen is on its way.
    enum class RealTime { WithTheOthers, Later };

    // Installs the handlers; the destructor puts back those it found.
    explicit SignalEndRequests(RealTime realTime = RealTime::WithTheOthers);
    ~SignalEndRequests() override;
    SignalEndRequests(const SignalEndRequests&) = delete;
    SignalEndRequests& operator=(const SignalEndRequests&) = delete;

    bool EndRequested() override;

    // With RealTime::Later: installs the real-time signals' handlers and unblocks those the
    // process did not block itself. Once; before the process first sleeps waiting for them.
    void InstallRealTime();

    // The set of signals that are requests to end (for a wait that blocks them and unblocks
    // them only while it sleeps, so that none can slip in between a check and the sleep).
    static sigset_t Requests();

private:
    struct Saved {
        int sig;
        struct sigaction old;
    };
    void InstallEach(const std::vector<int>& signals);

    std::vector<Saved> saved;
    bool realTimeLater = false;
    sigset_t realTimeBlocked{};  // the real-time signals blocked until InstallRealTime
};

}  // namespace zel
