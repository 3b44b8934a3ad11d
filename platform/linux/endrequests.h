// Requests from outside to end the visit: SIGTERM and SIGHUP (the BBS, or the sysop's terminal
// going away) and SIGINT (an interrupt sent to the door; the sysop's own Ctrl+C is an ordinary
// key, since the terminal is in raw mode); SIGHUP and SIGINT stay ignored when the door was
// started with them ignored. SIGPIPE is ignored, so a closed connection is seen as a failed
// write. Handlers are installed without SA_RESTART, so a sleeping poll wakes.
#pragma once

#include <signal.h>

#include "platform/platform.h"

namespace zel {

class SignalEndRequests final : public EndRequests {
public:
    // Installs the handlers; the destructor puts back those it found.
    SignalEndRequests();
    ~SignalEndRequests() override;
    SignalEndRequests(const SignalEndRequests&) = delete;
    SignalEndRequests& operator=(const SignalEndRequests&) = delete;

    bool EndRequested() override;

private:
    struct sigaction oldTerm {}, oldHup {}, oldInt {}, oldPipe {};
};

}  // namespace zel
