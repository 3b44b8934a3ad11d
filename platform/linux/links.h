// The link drivers on Linux. The caller's line is reached as LineSettings says: standard input
// and output (a pty put into raw mode and restored, a socket or a pipe), an inherited socket, or
// a connection back to the host; each is the resident driver for every port. With standard
// input and output, ZELGARTH_COMn naming a serial device for COMn makes the built-in driver
// open that device instead. Every method carries the stages the settings ask for.
#pragma once

#include <memory>
#include <string>

#include "line/linesettings.h"
#include "platform/platform.h"

namespace zel {

class LinuxLinkDrivers final : public LinkDrivers {
public:
    // `inFd` and `outFd` are the connection handed over on standard input and output (0 and 1
    // normally); they serve the Stdio method.
    explicit LinuxLinkDrivers(const LineSettings& settings, int inFd = 0, int outFd = 1);
    LinuxLinkDrivers(int inFd, int outFd) : LinuxLinkDrivers(LineSettings{}, inFd, outFd) {}

    std::unique_ptr<Link> OpenFossil(int port) override;
    std::unique_ptr<Link> OpenUart(int portNumber, int irq, int flowControl) override;

    // Why the caller's line could not be opened, in one line for the sysop; empty when it was
    // (or when it was not tried yet). The link is then one whose carrier is lost.
    const std::string& problem() const { return lineProblem; }

private:
    // The socket line of the Socket and ConnectBack methods, whichever driver is asked.
    std::unique_ptr<Link> OpenSocketLine();

    LineSettings settings;
    int inFd;
    int outFd;
    std::string lineProblem;
};

}  // namespace zel
