// The outbound stages composed. Each stage is a function of the bytes alone, so the output
// queue may cut the door's bytes anywhere before they come here.
#include "line/outbound.h"

#include "line/telnet.h"
#include "line/utf8.h"

namespace zel {

std::string OutboundLine::Encode(std::string_view doorBytes) const {
    std::string bytes = utf8 ? Cp437ToUtf8(doorBytes) : std::string(doorBytes);
    // UTF-8 never holds a 255, so the order only matters for the door's own 255s.
    return telnet ? DoubleTelnetIac(bytes) : bytes;
}

}  // namespace zel
