// The link of a caller's line that could not be opened (a handed-over descriptor that is no
// connected socket, a connection back to the host that failed): the carrier is lost from the
// start, so the visit ends through the carrier watch as it does for any dropped caller. Made by
// LinuxLinkDrivers (links.cpp).
#pragma once

#include "platform/platform.h"

namespace zel {

class LostLink final : public Link {
public:
    void Send(std::string_view) override {}
    void SetDtr(int) override {}
    std::int16_t CarrierLost() override { return 128; }
    std::int16_t CharWaiting() override { return 0; }
    std::int16_t ReadChar() override { return 0; }
    void PurgeInput() override {}
    void PurgeOutput() override {}
    void Close() override {}
};

}  // namespace zel
