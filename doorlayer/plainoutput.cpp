// Supervision's own output: over the link with the send that serves nobody, then held for the
// local screen as any text sent is.
#include "doorlayer/plainoutput.h"

#include "doorlayer/controlcodes.h"
#include "doorlayer/linewait.h"
#include "doorlayer/localoutput.h"

namespace zel {

void PrintNoRefresh(Door& door, std::string_view text) {
    LinkSend(door, text);
    HoldForLocalScreen(door, text);
    OfferPaint(door, text.size());
}

void SendToCaller(Door& door, std::string_view text) { LinkSend(door, text); }

void BeepCaller(Door& door) { SendToCaller(door, kBell); }

}  // namespace zel
