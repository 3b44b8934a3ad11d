// Chooses the link driver on Linux. A socket named on the command line (inherited, or made by
// connecting back) is the caller's line for whichever driver the door asks for. Otherwise the
// connection on standard input and output answers as the resident driver for every port, unless
// ZELGARTH_COMn names a serial device for COMn; then the built-in driver opens that device. Port
// numbers above 4 are allowed: there is no I/O base to look up, the variable alone decides.
// Called once by the door's initialisation.
#include "platform/linux/links.h"

#include <cstdlib>

#include "platform/linux/link_stream.h"
#include "platform/linux/link_lost.h"
#include "platform/linux/link_socket.h"
#include "platform/linux/link_serial.h"

namespace zel {

namespace {

// The device the sysop named for COM`portNumber`, empty when none.
std::string SerialDeviceFor(int portNumber) {
    const std::string variable = "ZELGARTH_COM" + std::to_string(portNumber);
    const char* device = std::getenv(variable.c_str());
    return device ? std::string(device) : std::string();
}

}  // namespace

LinuxLinkDrivers::LinuxLinkDrivers(const LineSettings& settings, int inFd, int outFd)
    : settings(settings), inFd(inFd), outFd(outFd) {}

std::unique_ptr<Link> LinuxLinkDrivers::OpenSocketLine() {
    const links::OpenedLine line =
        settings.method == LineSettings::Method::Socket
            ? links::InheritedSocket(settings.socketFd)
            : links::ConnectBack(settings.connectHost, settings.connectPort);
    lineProblem = line.reason;
    if (line.fd < 0) return std::make_unique<LostLink>();
    return std::make_unique<StreamLink>(line.fd, line.fd, settings);
}

std::unique_ptr<Link> LinuxLinkDrivers::OpenFossil(int port) {
    if (settings.method != LineSettings::Method::Stdio) return OpenSocketLine();
    if (settings.serialDevices && !SerialDeviceFor(port + 1).empty()) return nullptr;
    return std::make_unique<StreamLink>(inFd, outFd, settings);
}

std::unique_ptr<Link> LinuxLinkDrivers::OpenUart(int portNumber, int /*irq*/, int flowControl) {
    if (settings.method != LineSettings::Method::Stdio) return OpenSocketLine();
    return std::make_unique<SerialLink>(SerialDeviceFor(portNumber), flowControl, settings);
}

}  // namespace zel
