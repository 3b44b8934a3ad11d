// The link drivers on Linux. The resident driver is the caller's connection that the BBS hands
// over on standard input and output (a pty put into raw mode and restored, a socket or a pipe);
// it answers for every port unless ZELGARTH_COMn names a serial device for COMn, in which case
// the built-in driver opens that device through termios.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zel {

class LinuxLinkDrivers final : public LinkDrivers {
public:
    // `inFd` and `outFd` are the connection handed over by the BBS (0 and 1 normally).
    explicit LinuxLinkDrivers(int inFd = 0, int outFd = 1);
    std::unique_ptr<Link> OpenFossil(int port) override;
    std::unique_ptr<Link> OpenUart(int portNumber, int irq, int flowControl) override;

private:
    int inFd;
    int outFd;
};

}  // namespace zel
