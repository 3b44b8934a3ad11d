// The door's wrappers around the caller's line. LinkOpen chooses the driver once (the resident
// driver, else the built-in serial driver, or none in local mode); every other operation hands
// on to that driver. Nothing here waits: a send that finds the driver's queue full waits in
// linewait, above. Calls the platform's link drivers and the sysop's keyboard; used by every
// area that reaches the line.
#include "doorlayer/link.h"

namespace zel {

namespace {
// The driver to talk to, or nullptr: in local mode, when no driver could be opened, and once
// the link is closed (nothing may reach the line after the hand-back to the BBS).
Link* OpenLink(Door& door) { return door.line.Driver(); }
}  // namespace

void LinkOpen(Door& door, std::int16_t flowControl, std::int16_t irq) {
    CallerLine& line = door.line;
    line.LookAgain();
    if (line.method() == LinkMethod::Fossil) {
        line.Install(door.platform.links.OpenFossil(line.port()));
        // No resident driver answered.
        if (!line.Driver()) line.FallBackTo(LinkMethod::UartDriver);
    }
    if (line.method() == LinkMethod::UartDriver) {
        // The built-in driver counts ports from 1 (COM1).
        line.Install(door.platform.links.OpenUart(line.port() + 1, irq, flowControl));
    }
}

std::size_t LinkOffer(Door& door, std::string_view text) {
    Link* link = OpenLink(door);
    if (!link || text.empty()) return 0;
    const std::size_t taken = link->Offer(text);
    door.line.Offered(taken);
    if (door.line.OfferedSinceLook() >= kLookEvery) LinkFlush(door);
    return taken;
}

void LinkSetDtr(Door& door, int state) {
    door.line.LookAgain();
    if (Link* link = OpenLink(door)) link->SetDtr(state);
}

std::int16_t LinkCarrierLost(Door& door) {
    if (Link* link = OpenLink(door)) return link->CarrierLost();
    // A caller's port that no driver could open has no caller on it: report the line as gone,
    // so the visit ends instead of waiting for a caller who cannot be there.
    return door.line.Unopened() ? 1 : 0;
}

std::int16_t LinkCharWaiting(Door& door) {
    if (Link* link = OpenLink(door)) return link->CharWaiting();
    return 0;
}

std::int16_t LinkReadChar(Door& door) {
    door.line.LookAgain();
    if (Link* link = OpenLink(door)) return link->ReadChar();
    return 0;
}

void LinkPurgeInput(Door& door) {
    door.line.LookAgain();  // the purge reads the line, and may find it gone
    if (Link* link = OpenLink(door)) link->PurgeInput();
}

void LinkPurgeOutput(Door& door) {
    // The built-in driver keeps no transmit buffer, so only the resident driver purges.
    if (door.line.method() != LinkMethod::Fossil) return;
    if (Link* link = OpenLink(door)) link->PurgeOutput();
}

void LinkFlush(Door& door) {
    door.line.Flushed();
    LookAgainAtKeyboard(door);
    if (Link* link = OpenLink(door)) link->Flush();
}

void LookAgainAtKeyboard(Door& door) {
    door.line.LookAgain();
    door.platform.keyboard.LookAgain();
}

bool LinkLooksWithinBlock(Door& door) { return OpenLink(door) != nullptr; }

bool LinkAnswersFromLastLook(Door& door) {
    if (Link* link = OpenLink(door)) return link->AnswersFromLastLook();
    return true;  // no driver: the answers never change
}

std::size_t LinkQueueRoom(Door& door) {
    if (Link* link = OpenLink(door)) return link->QueueRoom();
    return 0;
}

std::size_t LinkOutputPending(Door& door) {
    if (Link* link = OpenLink(door)) return link->OutputPending();
    return 0;
}

int LinkOutputHandle(Door& door) {
    if (Link* link = OpenLink(door)) return link->OutputHandle();
    return -1;
}

std::uint32_t LinkMicrosecondsToRoom(Door& door) {
    if (Link* link = OpenLink(door)) return link->MicrosecondsToRoom();
    return 0;
}

void LinkClose(Door& door) { door.line.Close(); }

}  // namespace zel
