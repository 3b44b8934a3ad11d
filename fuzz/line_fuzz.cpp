// Feeds arbitrary caller bytes to the line's stages, whole and cut where the first byte says:
// telnet removal, UTF-8 to CP437 and key-sequence folding never lengthen what they are given,
// give the same whole as in pieces, and answer the client only with option commands; the way
// out and back (CP437 to UTF-8 to CP437, 255 doubled and taken out again) gives the bytes back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line/keysequences.h"
#include "line/telnet.h"
#include "line/utf8.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

struct Received {
    std::string data, answers;
};

Received ThroughTelnet(std::string_view bytes, std::size_t piece) {
    zel::TelnetReceiver receiver;
    receiver.Opening();
    Received got;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        receiver.Take(bytes.substr(at, piece), got.data, got.answers);
    }
    return got;
}

std::string ThroughUtf8(std::string_view bytes, std::size_t piece) {
    zel::Utf8ToCp437 decoder;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.Take(bytes.substr(at, piece), out);
    return out;
}

void CheckTelnet(std::string_view bytes, std::size_t piece) {
    const Received whole = ThroughTelnet(bytes, bytes.size() + 1);
    const Received cut = ThroughTelnet(bytes, piece);
    Require(whole.data == cut.data && whole.answers == cut.answers);
    Require(whole.data.size() <= bytes.size());
    Require(whole.answers.size() % 3 == 0);
    for (std::size_t at = 0; at < whole.answers.size(); at += 3) {
        const auto verb = static_cast<std::uint8_t>(whole.answers[at + 1]);
        Require(static_cast<std::uint8_t>(whole.answers[at]) == zel::telnet::kIac);
        Require(verb >= zel::telnet::kWill && verb <= zel::telnet::kDont);
    }
    // What the door sends comes back whole through a receiver, unless CR NUL or CR LF in it
    // are folded as a client's Enter.
    if (bytes.find("\r\n") == std::string_view::npos &&
        bytes.find(std::string_view("\r\0", 2)) == std::string_view::npos) {
        const Received back = ThroughTelnet(zel::DoubleTelnetIac(bytes), piece);
        Require(back.data == bytes && back.answers.empty());
    }
}

void CheckUtf8(std::string_view bytes, std::size_t piece) {
    const std::string whole = ThroughUtf8(bytes, bytes.size() + 1);
    Require(whole == ThroughUtf8(bytes, piece));
    Require(whole.size() <= bytes.size());
    Require(ThroughUtf8(zel::Cp437ToUtf8(bytes), piece) == bytes);
}

void CheckKeys(std::string_view bytes) {
    zel::KeySequenceFolder folder;
    std::string out;
    for (const char ch : bytes) folder.Take(static_cast<std::uint8_t>(ch), out);
    folder.ReleaseEscape(out);
    Require(out.size() <= bytes.size());
    if (bytes.find('\x1b') == std::string_view::npos) Require(out == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 7;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckTelnet(bytes, piece);
    CheckUtf8(bytes, piece);
    CheckKeys(bytes);
    return 0;
}
