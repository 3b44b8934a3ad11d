// The messages between a door and its monitors: every message survives encoding and decoding,
// malformed payloads are refused, and the reader gives the same messages whether the bytes come
// whole or one at a time, and refuses a peer that announces more than it may send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitoring/protocol.h"

namespace zel::monitor {
namespace {

std::string Payload(const std::string& message) { return message.substr(kHeaderSize); }

TEST(MonitorProtocol, MessagesSurviveEncodingAndDecoding) {
    for (const Mode mode : {Mode::List, Mode::Attach, Mode::Watch}) {
        EXPECT_EQ(DecodeHello(Payload(EncodeHello(mode))), mode);
    }
    for (const BiosKey key : {BiosKey{'a', 0, false}, BiosKey{0, 131, true}, BiosKey{0, 72, false},
                              BiosKey{255, 255, false}}) {
        EXPECT_EQ(DecodeKey(Payload(EncodeKey(key))), key);
    }

    const ShellResult ran{11, 79, 0, ""};
    const ShellResult failed{0, 0, 53, "Cannot start /bin/nosuch: No such file or directory"};
    for (const ShellResult& result : {ran, failed}) {
        const auto decoded = DecodeShellEnded(Payload(EncodeShellEnded(result)));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->cursorRow, result.cursorRow);
        EXPECT_EQ(decoded->cursorCol, result.cursorCol);
        EXPECT_EQ(decoded->failureCode, result.failureCode);
        EXPECT_EQ(decoded->failure, result.failure);
    }

    for (int activity = 0; activity <= static_cast<int>(CallerActivity::Shell); ++activity) {
        NodeStatus status;
        status.node = 12;
        status.pid = 4321;
        status.caller = "J\x94rg Caller";  // code page 437 bytes pass as they are
        status.connection = "38400 Baud";
        status.minutesLeft = -3;
        status.activity = static_cast<CallerActivity>(activity);
        status.idleSeconds = activity % 2 ? -1 : 95;
        status.hasKeys = activity % 3 == 0;
        status.keysWithNoMonitor = activity % 3 == 1;
        status.doorTerminal = activity % 2 == 1;
        EXPECT_EQ(DecodeStatus(Payload(EncodeStatus(status))), status) << activity;
    }

    NodeStatus longName;
    longName.caller = std::string(300, 'x');
    EXPECT_EQ(DecodeStatus(Payload(EncodeStatus(longName)))->caller, std::string(255, 'x'));
}

TEST(MonitorProtocol, FrameCarriesEveryCellAndTheCursor) {
    TextScreen sent;
    for (int row = 0; row < TextScreen::kRows; ++row) {
        for (int col = 0; col < TextScreen::kCols; ++col) {
            sent.Put(row, col, Cell{static_cast<std::uint8_t>(row * 80 + col), static_cast<std::uint8_t>(row + col)});
        }
    }
    sent.SetCursor(24, 79);
    std::string frame;
    EncodeFrame(sent, frame);
    TextScreen received;
    ASSERT_TRUE(DecodeFrame(Payload(frame), received));
    EXPECT_TRUE(received.Cells() == sent.Cells());
    EXPECT_EQ(received.CursorRow(), 24);
    EXPECT_EQ(received.CursorCol(), 79);

    // The same frame again changes nothing, so the painter has nothing to do.
    const auto generation = received.Generation();
    ASSERT_TRUE(DecodeFrame(Payload(frame), received));
    EXPECT_EQ(received.Generation(), generation);
}

TEST(MonitorProtocol, MalformedPayloadsAreRefused) {
    TextScreen screen;
    screen.Put(0, 0, Cell{'Z', 0x1F});
    const TextScreen before = screen;
    struct Case {
        const char* name;
        bool refused;
    };
    const std::string status = Payload(EncodeStatus(NodeStatus{}));
    std::string badActivity = status;
    badActivity[12] = 9;
    std::string badHolder = status;
    badHolder[17] = 3;
    std::string textOverrun = status;
    textOverrun[status.size() - 2] = 50;  // the caller's name claims more bytes than follow
    const Case cases[] = {
        {"hello of the earlier version", !DecodeHello(std::string("\x01\x01", 2))},
        {"hello with an unknown mode", !DecodeHello(std::string("\x02\x07", 2))},
        {"hello too short", !DecodeHello(std::string("\x02", 1))},
        {"hello too long", !DecodeHello(std::string("\x02\x01\x00", 3))},
        {"key with alt 2", !DecodeKey(std::string("a\x00\x02", 3))},
        {"key too short", !DecodeKey(std::string("a", 1))},
        {"status with an unknown activity", !DecodeStatus(badActivity)},
        {"status with an unknown key holder", !DecodeStatus(badHolder)},
        {"status whose text overruns", !DecodeStatus(textOverrun)},
        {"status cut short", !DecodeStatus(status.substr(0, 10))},
        {"shell end without its text", !DecodeShellEnded(std::string("\x01\x02\x00", 3))},
        {"frame one byte short", !DecodeFrame(std::string(4001, 'x'), screen)},
        {"empty frame", !DecodeFrame("", screen)},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.refused) << c.name;
    EXPECT_TRUE(screen.Cells() == before.Cells());
}

TEST(MonitorProtocol, ReaderGivesTheSameMessagesWholeOrByteByByte) {
    std::string stream = EncodeHello(Mode::Attach) + EncodeKey(BiosKey{0, 46, true}) +
                         EncodeRunShell() + EncodeKey(BiosKey{'x', 0, false});
    const auto readAll = [&](std::size_t pieceSize) {
        MessageReader reader(kMaxFromMonitor);
        std::vector<std::pair<MessageType, std::string>> messages;
        for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
            reader.Feed(std::string_view(stream).substr(at, pieceSize));
            while (auto message = reader.Next()) messages.emplace_back(message->type, message->payload);
        }
        EXPECT_EQ(reader.Held(), 0u);
        EXPECT_FALSE(reader.Broken());
        return messages;
    };
    const auto whole = readAll(stream.size());
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[0].first, MessageType::Hello);
    EXPECT_EQ(whole[2].first, MessageType::RunShell);
    EXPECT_EQ(whole[2].second, "");
    EXPECT_EQ(readAll(1), whole);
    EXPECT_EQ(readAll(7), whole);
}

TEST(MonitorProtocol, ReaderRefusesAMessageLongerThanItsSideMaySend) {
    MessageReader reader(kMaxFromMonitor);
    // A door's frame is far more than a monitor may send.
    std::string frame;
    EncodeFrame(TextScreen{}, frame);
    reader.Feed(EncodeKey(BiosKey{'a', 0, false}));
    reader.Feed(frame.substr(0, kHeaderSize));  // the length alone is enough to refuse it
    ASSERT_TRUE(reader.Next());                 // what came before is still handed out
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Broken());
    reader.Feed(EncodeKey(BiosKey{'b', 0, false}));
    EXPECT_FALSE(reader.Next());  // broken for good
    EXPECT_EQ(reader.Held(), 0u);

    MessageReader monitorSide(kMaxFromDoor);
    monitorSide.Feed(frame);
    EXPECT_TRUE(monitorSide.Next());
}

}  // namespace
}  // namespace zel::monitor
