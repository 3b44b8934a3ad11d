// The door's only way to the caller's line: the operations every other area uses, over the
// link method chosen once at initialisation. Local mode (no link) does nothing and answers 0.
// Nothing is sent once the link is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

// The line and the sysop's keyboard are looked at once per this much output, and at every wait:
// between two looks the checks of a screen's pieces answer from what the last look saw. As
// large as the resident driver's transmit queue, so that a fast line takes a block per look.
constexpr std::size_t kLookEvery = 16384;

void LinkOpen(Door& door, std::int16_t flowControl, std::int16_t irq);
// Offers the text to the driver's transmit queue once, without waiting, and answers how much
// of it the queue took (0 with no driver, or once the link is closed). Once per block of
// output it looks at the line and the sysop's keyboard. LinkSend (linewait.h) waits for the rest.
std::size_t LinkOffer(Door& door, std::string_view text);
void LinkSetDtr(Door& door, int state);
std::int16_t LinkCarrierLost(Door& door);
std::int16_t LinkCharWaiting(Door& door);
std::int16_t LinkReadChar(Door& door);
void LinkPurgeInput(Door& door);
void LinkPurgeOutput(Door& door);
// Moves the transmit queue on as far as the line takes it now, and has the next queries of the
// line and the sysop's keyboard look afresh; run at every pass of a wait or pause.
void LinkFlush(Door& door);
// True while sends go to a driver (not in local mode, nor once the link is closed), which
// LinkSend then looks at once per kLookEvery bytes.
bool LinkLooksWithinBlock(Door& door);
// Has the next queries of the sysop's keyboard look afresh (LinkFlush does it too).
void LookAgainAtKeyboard(Door& door);
// True when the line's carrier and input queries are sure to answer as they last did until the
// next look (always, with no driver).
bool LinkAnswersFromLastLook(Door& door);
// How much text the driver's transmit queue takes whole now (0: none, or the line is gone, or
// there is no driver).
std::size_t LinkQueueRoom(Door& door);
// What the caller has not received yet (the queue, and the kernel's part where the line tells);
// 0 in local mode and once the line is gone.
std::size_t LinkOutputPending(Door& door);
// The descriptor to watch for the line taking more, -1 when there is none to watch.
int LinkOutputHandle(Door& door);
// With none to watch: microseconds until the line should have taken enough, from its pace; 0
// when it cannot tell.
std::uint32_t LinkMicrosecondsToRoom(Door& door);
// Closes the link; nothing is sent afterwards. The drain before it is the caller's
// (DrainBeforeClose).
void LinkClose(Door& door);

}  // namespace zel
