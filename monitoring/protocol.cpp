#include "monitoring/protocol.h"

#include <algorithm>

namespace zel::monitor {

namespace {

constexpr std::size_t kCells = TextScreen::kRows * TextScreen::kCols;
constexpr std::size_t kFrameSize = 2 + 2 * kCells;

void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

void PutI32(std::string& out, std::int32_t value) { PutU32(out, static_cast<std::uint32_t>(value)); }

void PutByte(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }

// A text of at most 255 bytes, its length first.
void PutShortText(std::string& out, std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    PutByte(out, static_cast<unsigned>(length));
    out.append(text.substr(0, length));
}

std::string Framed(MessageType type, std::string_view payload) {
    std::string message;
    message.reserve(kHeaderSize + payload.size());
    PutByte(message, static_cast<unsigned>(type));
    PutU32(message, static_cast<std::uint32_t>(payload.size()));
    message.append(payload);
    return message;
}

// Reads a payload front to back; any read past the end makes it fail for good.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view payload) : rest(payload) {}

    std::uint8_t Byte() {
        if (rest.empty()) {
            failed = true;
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(rest.front());
        rest.remove_prefix(1);
        return value;
    }
    std::int32_t I32() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(Byte()) << shift;
        return static_cast<std::int32_t>(value);
    }
    std::string ShortText() {
        const std::size_t length = Byte();
        if (rest.size() < length) {
            failed = true;
            return {};
        }
        std::string text(rest.substr(0, length));
        rest.remove_prefix(length);
        return text;
    }
    // True when every read succeeded and the whole payload was read.
    bool Complete() const { return !failed && rest.empty(); }

private:
    std::string_view rest;
    bool failed = false;
};

}  // namespace

std::string EncodeHello(Mode mode) {
    std::string payload;
    PutByte(payload, kProtocolVersion);
    PutByte(payload, static_cast<unsigned>(mode));
    return Framed(MessageType::Hello, payload);
}

std::string EncodeKey(const BiosKey& key) {
    std::string payload;
    PutByte(payload, key.ascii);
    PutByte(payload, key.scan);
    PutByte(payload, key.alt ? 1 : 0);
    return Framed(MessageType::Key, payload);
}

std::string EncodeShellEnded(const ShellResult& result) {
    std::string payload;
    PutByte(payload, static_cast<unsigned>(result.cursorRow));
    PutByte(payload, static_cast<unsigned>(result.cursorCol));
    PutByte(payload, static_cast<unsigned>(result.failureCode));
    PutShortText(payload, result.failure);
    return Framed(MessageType::ShellEnded, payload);
}

std::string EncodeTakeKeys() { return Framed(MessageType::TakeKeys, {}); }

std::string EncodeStatus(const NodeStatus& status) {
    std::string payload;
    PutI32(payload, status.node);
    PutI32(payload, status.pid);
    PutI32(payload, status.minutesLeft);
    PutByte(payload, static_cast<unsigned>(status.activity));
    PutI32(payload, status.idleSeconds);
    // Who holds the keys: 0 another monitor, 1 this one, 2 none.
    PutByte(payload, status.hasKeys ? 1 : status.keysWithNoMonitor ? 2 : 0);
    PutByte(payload, status.doorTerminal ? 1 : 0);
    PutShortText(payload, status.caller);
    PutShortText(payload, status.connection);
    return Framed(MessageType::Status, payload);
}

void EncodeFrame(const TextScreen& screen, std::string& out) {
    out.clear();
    out.reserve(kHeaderSize + kFrameSize);
    PutByte(out, static_cast<unsigned>(MessageType::Frame));
    PutU32(out, static_cast<std::uint32_t>(kFrameSize));
    PutByte(out, static_cast<unsigned>(screen.CursorRow()));
    PutByte(out, static_cast<unsigned>(screen.CursorCol()));
    for (const Cell& cell : screen.Cells()) {
        out.push_back(static_cast<char>(cell.ch));
        out.push_back(static_cast<char>(cell.attr));
    }
}

std::string EncodeRunShell() { return Framed(MessageType::RunShell, {}); }

std::string EncodeBusy() { return Framed(MessageType::Busy, {}); }

std::optional<Mode> DecodeHello(std::string_view payload) {
    PayloadReader reader(payload);
    const std::uint8_t version = reader.Byte();
    const std::uint8_t mode = reader.Byte();
    if (!reader.Complete() || version != kProtocolVersion) return std::nullopt;
    if (mode > static_cast<std::uint8_t>(Mode::Watch)) return std::nullopt;
    return static_cast<Mode>(mode);
}

std::optional<BiosKey> DecodeKey(std::string_view payload) {
    PayloadReader reader(payload);
    BiosKey key;
    key.ascii = reader.Byte();
    key.scan = reader.Byte();
    const std::uint8_t alt = reader.Byte();
    if (!reader.Complete() || alt > 1) return std::nullopt;
    key.alt = alt == 1;
    return key;
}

std::optional<ShellResult> DecodeShellEnded(std::string_view payload) {
    PayloadReader reader(payload);
    ShellResult result;
    result.cursorRow = reader.Byte();
    result.cursorCol = reader.Byte();
    result.failureCode = reader.Byte();
    result.failure = reader.ShortText();
    if (!reader.Complete()) return std::nullopt;
    return result;
}

std::optional<NodeStatus> DecodeStatus(std::string_view payload) {
    PayloadReader reader(payload);
    NodeStatus status;
    status.node = reader.I32();
    status.pid = reader.I32();
    status.minutesLeft = reader.I32();
    const std::uint8_t activity = reader.Byte();
    status.idleSeconds = reader.I32();
    const std::uint8_t keys = reader.Byte();
    const std::uint8_t doorTerminal = reader.Byte();
    status.caller = reader.ShortText();
    status.connection = reader.ShortText();
    if (!reader.Complete() || activity > static_cast<std::uint8_t>(CallerActivity::Shell) ||
        keys > 2 || doorTerminal > 1) {
        return std::nullopt;
    }
    status.activity = static_cast<CallerActivity>(activity);
    status.hasKeys = keys == 1;
    status.keysWithNoMonitor = keys == 2;
    status.doorTerminal = doorTerminal == 1;
    return status;
}

bool DecodeFrame(std::string_view payload, TextScreen& screen) {
    if (payload.size() != kFrameSize) return false;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(payload[at]); };
    for (std::size_t index = 0; index < kCells; ++index) {
        const Cell cell{byte(2 + 2 * index), byte(3 + 2 * index)};
        const int row = static_cast<int>(index) / TextScreen::kCols;
        const int col = static_cast<int>(index) % TextScreen::kCols;
        // Unchanged cells are left alone, so the painter's generation moves only on a change.
        if (screen.At(row, col) != cell) screen.Put(row, col, cell);
    }
    screen.SetCursor(byte(0), byte(1));
    return true;
}

std::optional<Message> MessageReader::Next() {
    if (broken) return std::nullopt;
    const std::size_t held = buffer.size() - start;
    if (held < kHeaderSize) {
        // Keep the buffer from growing with bytes already handed out.
        if (start > 0) {
            buffer.erase(0, start);
            start = 0;
        }
        return std::nullopt;
    }
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(buffer[start + at]); };
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(byte(1 + i)) << (8 * i);
    if (length > maxPayload) {
        broken = true;
        buffer.clear();
        start = 0;
        return std::nullopt;
    }
    if (held < kHeaderSize + length) {
        if (start > 0) {
            buffer.erase(0, start);
            start = 0;
        }
        return std::nullopt;
    }
    Message message;
    message.type = static_cast<MessageType>(byte(0));
    message.payload = buffer.substr(start + kHeaderSize, length);
    start += kHeaderSize + length;
    if (start == buffer.size()) {
        buffer.clear();
        start = 0;
    }
    return message;
}

}  // namespace zel::monitor
