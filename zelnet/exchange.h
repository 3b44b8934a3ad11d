// The three commands. Each takes the board (its configuration read, its run lock held) and
// returns the exit status; failures that end the run are thrown as RunError.
#pragma once

#include <cstdint>
#include <string>

#include "zelnet/board.h"
#include "zelnet/storedmessage.h"

namespace zel::net {

// The headlines callers added since the last export become messages of the area, each with a
// MSGID of this board that never changes; messages handed over earlier are looked at again
// and handed over anew until they are seen to leave.
int Export(Board& board);

// The area's messages from other boards become lines of the data file, under the door's rules.
int Import(Board& board);

// What was exported and imported, and when, and the failures in the mailer's and the
// tosser's logs; prints on standard output.
int Status(Board& board);

// The message of one outgoing headline, as export writes it.
StoredMessage HeadlineMessage(const Config& config, std::uint32_t serial, const std::string& text,
                              std::int64_t now);
std::string MsgIdOf(const Config& config, std::uint32_t serial);

}  // namespace zel::net
