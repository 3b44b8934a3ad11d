// The *.msg header and body, byte for byte.
#include "zelnet/storedmessage.h"

#include <cstring>
#include <ctime>

namespace zel::net {

namespace {

void PutText(std::string& out, std::size_t offset, std::size_t field, std::string_view text) {
    const std::size_t kept = std::min(text.size(), field - 1);
    std::memcpy(out.data() + offset, text.data(), kept);
}

void PutWord(std::string& out, std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>(value >> 8);
}

std::string GetText(std::string_view in, std::size_t offset, std::size_t field) {
    const std::string_view slot = in.substr(offset, field);
    return std::string(slot.substr(0, slot.find('\0')));
}

std::uint16_t GetWord(std::string_view in, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[offset]) |
                                      (static_cast<unsigned char>(in[offset + 1]) << 8));
}

}  // namespace

std::string EncodeMessage(const StoredMessage& m) {
    std::string out(kHeaderSize, '\0');
    PutText(out, 0, 36, m.from);
    PutText(out, 36, 36, m.to);
    PutText(out, 72, 72, m.subject);
    PutText(out, 144, 20, m.dateTime);
    PutWord(out, 164, m.timesRead);
    PutWord(out, 166, m.destNode);
    PutWord(out, 168, m.origNode);
    PutWord(out, 170, m.cost);
    PutWord(out, 172, m.origNet);
    PutWord(out, 174, m.destNet);
    PutWord(out, 176, m.destZone);
    PutWord(out, 178, m.origZone);
    PutWord(out, 180, m.destPoint);
    PutWord(out, 182, m.origPoint);
    PutWord(out, 184, m.replyTo);
    PutWord(out, kAttrOffset, m.attr);
    PutWord(out, 188, m.nextReply);
    out.append(m.body.substr(0, m.body.find('\0')));
    out.push_back('\0');
    return out;
}

ParsedMessage ParseMessage(std::string_view in) {
    ParsedMessage parsed;
    if (in.size() < kHeaderSize) {
        parsed.fault = ParseFault::TooShort;
        return parsed;
    }
    const std::string_view body = in.substr(kHeaderSize);
    const std::size_t end = body.find('\0');
    if (end == std::string_view::npos) {
        parsed.fault = ParseFault::NoTerminator;
        return parsed;
    }
    StoredMessage& m = parsed.message;
    m.from = GetText(in, 0, 36);
    m.to = GetText(in, 36, 36);
    m.subject = GetText(in, 72, 72);
    m.dateTime = GetText(in, 144, 20);
    m.timesRead = GetWord(in, 164);
    m.destNode = GetWord(in, 166);
    m.origNode = GetWord(in, 168);
    m.cost = GetWord(in, 170);
    m.origNet = GetWord(in, 172);
    m.destNet = GetWord(in, 174);
    m.destZone = GetWord(in, 176);
    m.origZone = GetWord(in, 178);
    m.destPoint = GetWord(in, 180);
    m.origPoint = GetWord(in, 182);
    m.replyTo = GetWord(in, 184);
    m.attr = GetWord(in, kAttrOffset);
    m.nextReply = GetWord(in, 188);
    m.body = std::string(body.substr(0, end));
    return parsed;
}

std::vector<std::string_view> BodyLines(std::string_view body) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = body.size();
        lines.push_back(body.substr(start, end - start));
        if (end < body.size() && body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> KludgeValue(std::string_view body, std::string_view name) {
    for (std::string_view line : BodyLines(body)) {
        if (line.size() < name.size() + 2 || line[0] != '\x01') continue;
        if (line.substr(1, name.size()) != name || line[1 + name.size()] != ':') continue;
        std::string_view value = line.substr(name.size() + 2);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
    }
    return std::nullopt;
}

std::string MessageDateTime(std::int64_t unixSeconds) {
    const std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&when, &local);
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32];
    std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", local.tm_mday,
                  kMonths[local.tm_mon % 12], local.tm_year % 100, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return text;
}

}  // namespace zel::net
