// The messages between a door and a sysop's monitor on the node's socket. Each is a type byte,
// a 32-bit little-endian payload length and the payload. Pure: the encoders, the decoders and a
// reader that gathers bytes as they arrive and hands out whole messages, refusing any message
// longer than its side allows, so that no peer can make the other buffer without bound. Used by
// the door's monitor server and by zelmon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/textscreen.h"

namespace zel::monitor {

constexpr std::uint8_t kProtocolVersion = 2;

enum class MessageType : std::uint8_t {
    // From the monitor.
    Hello = 1,       // version, mode: what the monitor wants of the door
    Key = 2,         // one key of the sysop's keyboard: ascii, scan, alt
    ShellEnded = 3,  // the shell the door asked for has ended: cursor, failure code and text
    TakeKeys = 4,    // the sysop's keys to this monitor; the monitor that held them watches
    // From the door.
    Status = 16,    // the node's line in the list of nodes
    Frame = 17,     // the whole local screen: cursor, then 80x25 cells of character and attribute
    RunShell = 18,  // the sysop's shell key came from this monitor: run the shell there, now
    Busy = 19,      // the door serves as many monitors as it takes: the connection closes
};

enum class Mode : std::uint8_t {
    List = 0,    // status only, for the list of nodes
    Attach = 1,  // screen frames too, and the keys when no earlier monitor holds them
    Watch = 2,   // screen frames too, never the keys
};

struct Message {
    MessageType type = MessageType::Hello;
    std::string payload;
};

// The most a door accepts in one message from a monitor, and a monitor from a door.
constexpr std::size_t kMaxFromMonitor = 512;
constexpr std::size_t kMaxFromDoor = 8192;
constexpr std::size_t kHeaderSize = 5;
// The most monitors a door serves at once.
constexpr std::size_t kMostMonitors = 16;

// What the list of nodes shows of one door, and who holds its keys as the receiving monitor sees
// it: this monitor, another one, or none (keysWithNoMonitor); the door's own sysop's terminal,
// where it has one, types besides.
struct NodeStatus {
    std::int32_t node = 0;  // 0 when the door does not know its node number
    std::int32_t pid = 0;
    std::string caller;      // code page 437, as on the status row
    std::string connection;  // the speed text, or "Local Mode"
    std::int32_t minutesLeft = 0;
    CallerActivity activity = CallerActivity::Starting;
    std::int32_t idleSeconds = -1;  // how long the door has waited for a key; -1 when busy
    bool hasKeys = false;            // this monitor holds the keys
    bool keysWithNoMonitor = false;  // no monitor holds them (only watchers are attached)
    bool doorTerminal = false;       // the door has a sysop's terminal of its own
    friend bool operator==(const NodeStatus&, const NodeStatus&) = default;
};

struct ShellResult {
    int cursorRow = 0;  // 0-based, where the shell left the monitor's cursor
    int cursorCol = 0;
    int failureCode = 0;  // 0 when the shell ran; else the file error code of its start
    std::string failure;  // the reason, when it failed
};

std::string EncodeHello(Mode mode);
std::string EncodeKey(const BiosKey& key);
std::string EncodeShellEnded(const ShellResult& result);
std::string EncodeTakeKeys();
std::string EncodeStatus(const NodeStatus& status);
// The screen's cells and hardware cursor, written into `out` (reused, so a frame costs no
// allocation once the first is made).
void EncodeFrame(const TextScreen& screen, std::string& out);
std::string EncodeRunShell();
std::string EncodeBusy();

// Decoders: none (or false) when the payload does not have the message's form.
std::optional<Mode> DecodeHello(std::string_view payload);
std::optional<BiosKey> DecodeKey(std::string_view payload);
std::optional<ShellResult> DecodeShellEnded(std::string_view payload);
std::optional<NodeStatus> DecodeStatus(std::string_view payload);
// Copies the frame into `screen` (cells and cursor); false, and the screen untouched, when the
// payload is no frame.
bool DecodeFrame(std::string_view payload, TextScreen& screen);

// Gathers a peer's bytes into whole messages. Once the peer breaks the framing (a length over
// the limit) the reader stays broken and the connection should be closed.
class MessageReader {
public:
    explicit MessageReader(std::size_t maxPayload) : maxPayload(maxPayload) {}

    void Feed(std::string_view bytes) {
        if (!broken) buffer.append(bytes);
    }
    std::optional<Message> Next();
    bool Broken() const { return broken; }
    // Bytes held that make no whole message yet.
    std::size_t Held() const { return buffer.size() - start; }

private:
    std::size_t maxPayload;
    std::string buffer;
    std::size_t start = 0;
    bool broken = false;
};

}  // namespace zel::monitor
