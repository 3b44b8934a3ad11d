// One stored message of a *.msg message base: the 190-byte header (little-endian, fixed-size
// NUL-padded texts) and the body, lines ended by CR, the whole ended by one NUL. The body's
// kludge lines begin with code 1. Encoding and parsing are pure: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::net {

inline constexpr std::size_t kHeaderSize = 190;
inline constexpr std::uint16_t kAttrSent = 0x0008;
inline constexpr std::uint16_t kAttrLocal = 0x0100;
inline constexpr std::size_t kAttrOffset = 186;

struct StoredMessage {
    std::string from;      // up to 35 characters
    std::string to;        // up to 35
    std::string subject;   // up to 71
    std::string dateTime;  // "DD Mon YY  HH:MM:SS", up to 19
    std::uint16_t timesRead = 0;
    std::uint16_t destNode = 0;
    std::uint16_t origNode = 0;
    std::uint16_t cost = 0;
    std::uint16_t origNet = 0;
    std::uint16_t destNet = 0;
    std::uint16_t destZone = 0;
    std::uint16_t origZone = 0;
    std::uint16_t destPoint = 0;
    std::uint16_t origPoint = 0;
    std::uint16_t replyTo = 0;
    std::uint16_t attr = 0;
    std::uint16_t nextReply = 0;
    std::string body;  // without the closing NUL
};

// The file's bytes: header, body, NUL. Texts longer than their field are cut so that each
// keeps its NUL.
std::string EncodeMessage(const StoredMessage& message);

// Why a file is not a message.
enum class ParseFault { None, TooShort, NoTerminator };

struct ParsedMessage {
    ParseFault fault = ParseFault::None;
    StoredMessage message;
};

// The message in `bytes`; a file shorter than the header, or whose body has no NUL, is not
// one (a writer killed halfway leaves such files). The body ends at its first NUL.
ParsedMessage ParseMessage(std::string_view bytes);

// The body's lines, split at CR, LF or CR LF; an empty last piece is not a line.
std::vector<std::string_view> BodyLines(std::string_view body);

// The value of the kludge `name` ("MSGID"): the text after "\x01MSGID: " on its line, none
// when the body has no such line.
std::optional<std::string> KludgeValue(std::string_view body, std::string_view name);

// The date and time field for a moment, "04 Jan 27  19:37:44", in local time.
std::string MessageDateTime(std::int64_t unixSeconds);

}  // namespace zel::net
