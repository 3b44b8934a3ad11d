// Reading zelnet.cfg.
#include "zelnet/config.h"

#include <charconv>
#include <stdexcept>

namespace zel::net {

namespace {

bool ParseNumber(std::string_view text, std::uint16_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool ParseAddress(std::string_view text, Address& address) {
    if (const auto at = text.find('@'); at != std::string_view::npos) text = text.substr(0, at);
    const auto colon = text.find(':');
    const auto slash = text.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
    const auto dot = text.find('.', slash);
    Address parsed;
    if (!ParseNumber(text.substr(0, colon), parsed.zone) ||
        !ParseNumber(text.substr(colon + 1, slash - colon - 1), parsed.net) ||
        !ParseNumber(text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1),
                     parsed.node)) {
        return false;
    }
    if (dot != std::string_view::npos && !ParseNumber(text.substr(dot + 1), parsed.point)) return false;
    if (parsed.zone == 0) return false;
    address = parsed;
    return true;
}

std::string AddressText(const Address& a) {
    std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    if (a.point != 0) text += "." + std::to_string(a.point);
    return text;
}

Config ParseConfig(std::string_view text) {
    Config config;
    bool haveAddress = false;
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const auto blank = line.find_first_of(" \t");
        const std::string_view key = line.substr(0, blank);
        const std::string value(blank == std::string_view::npos ? std::string_view() : Trimmed(line.substr(blank)));
        const auto fault = [&](const std::string& why) {
            return std::runtime_error(std::string(kConfigFile) + " line " + std::to_string(number) + ": " + why);
        };
        if (key == "address") {
            if (!ParseAddress(value, config.address)) throw fault("not an address: " + value);
            haveAddress = true;
        } else if (key == "area") {
            if (value.empty() || value.size() > 60 || value.find_first_of(" \t") != std::string::npos) {
                throw fault("an area's name is one word");
            }
            config.area = value;
        } else if (key == "messages") {
            config.messages = value;
        } else if (key == "board") {
            if (value.empty()) throw fault("the board needs a name");
            config.board = value;
        } else if (key == "tag") {
            if (value != "on" && value != "off") throw fault("tag is on or off");
            config.tag = value == "on";
        } else if (key == "crashmail-config") {
            config.crashmailConfig = value;
        } else if (key == "crashmail-log") {
            config.crashmailLog = value;
        } else if (key == "binkd-log") {
            config.binkdLog = value;
        } else if (key == "unfinished-packets") {
            config.unfinishedPackets = value;
        } else {
            throw fault("unknown setting " + std::string(key));
        }
    }
    if (!haveAddress) throw std::runtime_error(std::string(kConfigFile) + ": no address");
    if (config.messages.empty()) throw std::runtime_error(std::string(kConfigFile) + ": no messages directory");
    for (unsigned char ch : config.board) {
        if (ch < 32 || ch == 127) throw std::runtime_error(std::string(kConfigFile) + ": the board's name holds a control character");
    }
    return config;
}

}  // namespace zel::net
