// The telnet receiver as a small state machine over single bytes, so that a command split
// across reads is taken out whole. Options follow the usual rule of agreeing only to what
// changes a state; nothing of a subnegotiation is kept.
#include "line/telnet.h"

namespace zel {

namespace {

using namespace telnet;

bool DoorPerforms(std::uint8_t option) {
    return option == kEcho || option == kSuppressGoAhead;
}

bool ClientMayPerform(std::uint8_t option) { return option == kSuppressGoAhead; }

void Answer(std::string& answers, std::uint8_t verb, std::uint8_t option) {
    answers.push_back(static_cast<char>(kIac));
    answers.push_back(static_cast<char>(verb));
    answers.push_back(static_cast<char>(option));
}

}  // namespace

std::string TelnetReceiver::Opening() {
    std::string opening;
    for (std::uint8_t option : {kEcho, kSuppressGoAhead}) {
        ours[option] = Agreement::Asked;
        Answer(opening, kWill, option);
    }
    return opening;
}

void TelnetReceiver::TakeOption(std::uint8_t request, std::uint8_t option, std::string& answers) {
    const bool asksUs = request == kDo || request == kDont;
    Agreement& side = asksUs ? ours[option] : theirs[option];
    const bool wanted = asksUs ? DoorPerforms(option) : ClientMayPerform(option);
    const std::uint8_t yes = asksUs ? kWill : kDo;
    const std::uint8_t no = asksUs ? kWont : kDont;
    if (request == kDo || request == kWill) {
        if (side == Agreement::Asked) {
            side = Agreement::On;  // the answer to our own request
        } else if (side == Agreement::Off) {
            if (wanted) side = Agreement::On;
            Answer(answers, wanted ? yes : no, option);
        }
    } else {
        // A refusal of what we asked for needs no answer; switching off what was on does.
        if (side == Agreement::On) Answer(answers, no, option);
        side = Agreement::Off;
    }
}

void TelnetReceiver::TakeData(std::uint8_t byte, std::string& data) {
    // A client not in binary mode sends Enter as CR NUL or CR LF: one key.
    if (afterCr && (byte == 0 || byte == '\n')) {
        afterCr = false;
        return;
    }
    afterCr = byte == '\r';
    data.push_back(static_cast<char>(byte));
}

void TelnetReceiver::Take(std::string_view in, std::string& data, std::string& answers) {
    for (const char ch : in) {
        const auto byte = static_cast<std::uint8_t>(ch);
        switch (state) {
            case State::Data:
                if (byte == kIac) state = State::Command;
                else TakeData(byte, data);
                break;
            case State::Command:
                if (byte == kIac) {
                    TakeData(byte, data);
                    state = State::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    verb = byte;
                    state = State::Option;
                } else {
                    // SB opens a subnegotiation; every other command (NOP, GA, AYT, ...) is
                    // two bytes with nothing to do for the door.
                    state = byte == kSubBegin ? State::Sub : State::Data;
                }
                break;
            case State::Option:
                TakeOption(verb, byte, answers);
                state = State::Data;
                break;
            case State::Sub:
                if (byte == kIac) state = State::SubCommand;
                break;
            case State::SubCommand:
                // IAC SE ends it; IAC IAC is a 255 inside it, dropped with the rest.
                state = byte == kSubEnd ? State::Data : State::Sub;
                break;
        }
    }
}

std::string DoubleTelnetIac(std::string_view doorBytes) {
    std::string out;
    out.reserve(doorBytes.size() + 8);
    for (const char ch : doorBytes) {
        out.push_back(ch);
        if (static_cast<std::uint8_t>(ch) == kIac) out.push_back(ch);
    }
    return out;
}

}  // namespace zel
