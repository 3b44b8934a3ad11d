// zelnet.cfg, one per door directory: the board's address in the network, the echo area's
// name, the message base the tosser and scanner share with zelnet, the board's name for the
// Origin line, the board tag of imported headlines, and where the tosser's lock and the logs
// of the tosser and the mailer are (for the lock check and for `zelnet status`).
//
//   # a comment
//   address 21:1/100
//   area ZELGARTH
//   messages /srv/ftn/msg/ZELGARTH
//   board The Dragon's Lair
//   tag off
//   crashmail-config /srv/ftn/crashmail.prefs
//   crashmail-log /srv/ftn/log/crashmail.log
//   binkd-log /srv/ftn/log/binkd.log
//   unfinished-packets /srv/ftn/createpkt
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::net {

inline constexpr const char* kConfigFile = "zelnet.cfg";

struct Address {
    std::uint16_t zone = 0, net = 0, node = 0, point = 0;
    friend bool operator==(const Address&, const Address&) = default;
};

// "21:1/100", "21:1/100.5", "21:1/100@testnet" (the domain is left out of the value); none
// for anything else.
bool ParseAddress(std::string_view text, Address& address);
// "21:1/100", with ".5" for a point.
std::string AddressText(const Address& address);

struct Config {
    Address address;
    std::string area = "ZELGARTH";
    std::string messages;  // the area's *.msg directory
    std::string board = "A Zelgarth board";
    bool tag = false;
    std::string crashmailConfig;  // empty: no lock to look at
    std::string crashmailLog;
    std::string binkdLog;
    std::string unfinishedPackets;  // the tosser's directory of packets being written
};

// The configuration from the file's text; throws std::runtime_error naming the line of a
// fault (an unknown key, a bad address, a missing address or message directory).
Config ParseConfig(std::string_view text);

}  // namespace zel::net
