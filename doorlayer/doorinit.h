// Starting the door layer once per run: copies of the tables, port and colour from the
// drop-file texts, the link, the clock, the status row and the first clear screen.
#pragma once

#include <cstdint>

#include "doorlayer/door.h"

namespace zel {

void DoorInit(Door& door, const DoorText& texts, const DoorConfig& config,
              std::int16_t requestedMethod, std::int16_t flowControl, std::int16_t irq);
void StartClock(Door& door);
std::uint8_t DetectMultitasker(Door& door);
}  // namespace zel
