// Fuzz target for the messages a door takes from its monitors and a monitor from its door:
// arbitrary bytes, cut into pieces at points taken from the input, go through the bounded reader
// on either side and every message through every decoder. Checks that the reader never holds
// more than one message's worth and hands out no message over its limit, that the pieces give
// the same messages as the whole, and that a decoded frame leaves the cursor on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "monitoring/protocol.h"

namespace {

using namespace zel::monitor;

void Require(bool holds) {
    if (!holds) std::abort();
}

std::vector<Message> ReadAll(std::string_view bytes, std::size_t limit, std::size_t piece) {
    MessageReader reader(limit);
    std::vector<Message> messages;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string_view part = bytes.substr(at, piece);
        reader.Feed(part);
        while (auto message = reader.Next()) {
            Require(message->payload.size() <= limit);
            messages.push_back(*message);
        }
        Require(reader.Held() < kHeaderSize + limit);
    }
    return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const std::size_t limit : {kMaxFromMonitor, kMaxFromDoor}) {
        const auto whole = ReadAll(bytes, limit, bytes.size() + 1);
        const auto pieces = ReadAll(bytes, limit, piece);
        Require(whole.size() == pieces.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            Require(whole[i].type == pieces[i].type && whole[i].payload == pieces[i].payload);
            const std::string& payload = whole[i].payload;
            (void)DecodeHello(payload);
            (void)DecodeKey(payload);
            (void)DecodeShellEnded(payload);
            (void)DecodeStatus(payload);
            zel::TextScreen screen;
            if (DecodeFrame(payload, screen)) {
                Require(screen.CursorRow() >= 0 && screen.CursorRow() < zel::TextScreen::kRows);
                Require(screen.CursorCol() >= 0 && screen.CursorCol() < zel::TextScreen::kCols);
            }
        }
    }
    return 0;
}
