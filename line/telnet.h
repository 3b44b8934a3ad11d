// Telnet on a line the door owns: the receiving side takes every command and subnegotiation out
// of the caller's bytes and answers the client's requests; the sending side doubles 255. Pure
// transformers over byte strings, used by the caller's line (line_inbound.cpp, line/outbound.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

namespace telnet {
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSubBegin = 250;
constexpr std::uint8_t kSubEnd = 240;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetReceiver {
public:
    // What the door says first: it will echo and will not send go-aheads, which puts a client
    // into character-at-a-time mode with the door's echo. Call once, before any Take.
    std::string Opening();

    // Passes the caller's data bytes in `in` on to `data` and the answers owed to the client on
    // to `answers`. A command may be split anywhere across calls. IAC IAC is one 255; CR NUL and
    // CR LF are one CR.
    void Take(std::string_view in, std::string& data, std::string& answers);

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    // Where one side of one option stands. The door agrees to echo and to suppress go-aheads on
    // its side, and to the client suppressing go-aheads on its side; everything else is refused.
    // Requests are answered only when they change a state, so two ends never answer each
    // other's answers for ever.
    enum class Agreement : std::uint8_t { Off, Asked, On };

    void TakeOption(std::uint8_t verb, std::uint8_t option, std::string& answers);
    void TakeData(std::uint8_t byte, std::string& data);

    State state = State::Data;
    std::uint8_t verb = 0;
    bool afterCr = false;
    std::array<Agreement, 256> ours{};    // options the door performs (WILL/WONT from us)
    std::array<Agreement, 256> theirs{};  // options the client performs (DO/DONT from us)
};

// `doorBytes` as they go out on a telnet connection: every 255 doubled.
std::string DoubleTelnetIac(std::string_view doorBytes);

}  // namespace zel
