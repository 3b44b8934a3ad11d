// A started door for the door layer's in-process tests: the test platform, a caller, the
// start-up tables and DoorInit, with the caller's line watched so that a test can read the
// order of link calls together with the status row and the clock at each call. Every look at
// the local screen here (Screen, Cols, the link's notes) first draws what the door owes it, as
// the sysop's paint would. Used by every door-layer test, as a fixture or as one door per table
// row.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/doorinit.h"
#include "doorlayer/doorstate.h"
#include "doorlayer/output.h"
#include "tests/support/fakes.h"

namespace zel::test {

// The door's local screen once what the door owes it is drawn.
inline const TextScreen& DrawnScreen(Door& door) {
    DrawOwedText(door);
    return door.platform.screen;
}

// One link call as the door made it, with what the sysop saw then.
struct LinkEvent {
    std::string op;         // "send", "dtr", "purgeIn", "purgeOut", "close"
    std::string data;
    std::string statusRow;  // row 25 at the moment of the call
    std::string firstRow;   // row 1 at the moment of the call
    std::uint32_t tick;
};

// Passes every call on to the recording link and notes it with the status row and the tick;
// `door` is the door that owns the link, whose owed text is drawn before the rows are read.
class WatchingLink final : public Link {
public:
    WatchingLink(std::unique_ptr<Link> inner, std::vector<LinkEvent>& events, Door* const& door,
                 TextScreen& screen, FakeClock& clock)
        : inner(std::move(inner)), events(events), door(door), screen(screen), clock(clock) {}

    void Send(std::string_view text) override {
        Note("send", std::string(text));
        inner->Send(text);
    }
    // What the line took of an offer is noted as a send of it.
    std::size_t Offer(std::string_view text) override {
        const std::size_t taken = inner->Offer(text);
        if (taken > 0) Note("send", std::string(text.substr(0, taken)));
        return taken;
    }
    std::size_t OutputPending() override { return inner->OutputPending(); }
    void SetDtr(int state) override { Note("dtr", std::to_string(state)); inner->SetDtr(state); }
    std::int16_t CarrierLost() override { return inner->CarrierLost(); }
    bool HandleWakesForAll() const override { return inner->HandleWakesForAll(); }
    std::int16_t CharWaiting() override { return inner->CharWaiting(); }
    bool AnswersFromLastLook() const override { return inner->AnswersFromLastLook(); }
    std::size_t QueueRoom() const override { return inner->QueueRoom(); }
    std::uint32_t MicrosecondsToRoom() override { return inner->MicrosecondsToRoom(); }
    std::int16_t ReadChar() override { return inner->ReadChar(); }
    void PurgeInput() override { Note("purgeIn", ""); inner->PurgeInput(); }
    void PurgeOutput() override { Note("purgeOut", ""); inner->PurgeOutput(); }
    void Close() override { Note("close", ""); inner->Close(); }
    // Not noted: the door flushes before every wait, which would crowd the order of calls.
    void Flush() override { inner->Flush(); }

private:
    void Note(const char* op, std::string data) {
        if (door) DrawOwedText(*door);
        events.push_back(
            {op, std::move(data), RowText(screen, 25), RowText(screen, 1), clock.ticks});
    }
    std::unique_ptr<Link> inner;
    std::vector<LinkEvent>& events;
    Door* const& door;
    TextScreen& screen;
    FakeClock& clock;
};

// The recording drivers, with whatever link they hand out watched.
class WatchingLinkDrivers final : public LinkDrivers {
public:
    WatchingLinkDrivers(LinkDrivers& inner, TextScreen& screen, FakeClock& clock)
        : inner(inner), screen(screen), clock(clock) {}
    std::vector<LinkEvent> events;
    Door* door = nullptr;  // the door the links are handed to, once there is one

    std::unique_ptr<Link> OpenFossil(int port) override { return Watch(inner.OpenFossil(port)); }
    std::unique_ptr<Link> OpenUart(int portNumber, int irq, int flowControl) override {
        return Watch(inner.OpenUart(portNumber, irq, flowControl));
    }

private:
    std::unique_ptr<Link> Watch(std::unique_ptr<Link> link) {
        if (!link) return nullptr;
        return std::make_unique<WatchingLink>(std::move(link), events, door, screen, clock);
    }
    LinkDrivers& inner;
    TextScreen& screen;
    FakeClock& clock;
};

// What a test may choose of its caller; everything else is one remote caller with colour.
struct CallerOptions {
    std::string comPort = "1";  // "0" is local mode
    std::string graphics = "1";
    std::string minutes = "180";
};

// A door started as the main flow starts it, over the test platform with its line watched.
class TestDoor {
public:
    // Without options the test changes `caller` and `config` and then calls Start; with options
    // the door starts at once.
    TestDoor() = default;
    explicit TestDoor(const CallerOptions& options) {
        caller.comPort = options.comPort;
        caller.graphics = options.graphics;
        caller.timeLeft = options.minutes;
        Start();
    }
    TestDoor(const TestDoor&) = delete;
    TestDoor& operator=(const TestDoor&) = delete;

    TestPlatform tp;
    WatchingLinkDrivers watching{tp.links, tp.screen, tp.clock};
    Platform platform{tp.screen,  tp.clock,   tp.keyboard,  watching,        tp.files,
                      tp.shell,   tp.console, tp.timeSlice, tp.endRequests, tp.log};

    CallerInfo caller{"Jane Doe", "2400 Baud", "1", "1", "180"};
    DoorConfig config = StartUpDoorConfig();
    std::unique_ptr<Door> door;

    void UseLocalMode() { caller = CallerInfo{"Sysop", "", "0", "1", "180"}; }

    // DoorInit as the main flow calls it; what the first clear screen sent is left out of the
    // records and of the line's bytes.
    void Start() {
        door = std::make_unique<Door>(platform);
        watching.door = door.get();
        DoorInit(*door, BuildDoorText(DoorColor::ForGraphics(caller.graphics), caller), config,
                 0, 0, 0);
        Forget();
        if (HasLine()) Line().TakeSent();
    }

    // True when the action ended the visit (ExitToBbs threw).
    static bool EndsVisit(const std::function<void()>& action) {
        try {
            action();
        } catch (const VisitEnded& ended) {
            EXPECT_EQ(ended.exitStatus, 0);
            return true;
        }
        return false;
    }

    RecordingLink& Line() { return *tp.links.link; }
    bool HasLine() const { return tp.links.link != nullptr; }
    // Bytes the line received since the start or the last TakeSent.
    std::string TakeSent() { return Line().TakeSent(); }
    bool DtrWasLowered() {
        for (const auto& call : Line().calls) {
            if (call.op == "dtr" && call.data == "0") return true;
        }
        return false;
    }

    // Bytes sent to the caller since the last Forget.
    std::string Sent() {
        std::string bytes;
        for (const LinkEvent& event : watching.events) {
            if (event.op == "send") bytes += event.data;
        }
        return bytes;
    }
    std::vector<std::string> Sends() {
        std::vector<std::string> sends;
        for (const LinkEvent& event : watching.events) {
            if (event.op == "send") sends.push_back(event.data);
        }
        return sends;
    }
    void Forget() { watching.events.clear(); }
    // The link calls since the last Forget, as "op" or "op:data" for sends and DTR.
    std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (const LinkEvent& event : watching.events) {
            ops.push_back(event.data.empty() && event.op != "send" ? event.op
                                                                    : event.op + ":" + event.data);
        }
        return ops;
    }

    // The local screen as the sysop would see it: what the door owes it drawn first (none once
    // the door is gone).
    const TextScreen& Screen() const { return door ? DrawnScreen(*door) : tp.screen; }
    // Columns from..to (1-based, inclusive) of a screen row.
    std::string Cols(int row, int from, int to) {
        return RowText(Screen(), row).substr(static_cast<std::size_t>(from - 1),
                                              static_cast<std::size_t>(to - from + 1));
    }
    // Row 25 with `text` from column `col`, blanks elsewhere.
    static std::string StatusRowWith(const std::string& text, int col) {
        std::string row(80, ' ');
        row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
        return row.substr(0, 80);
    }

    // Moves the clock on so that the caller has `left` clock seconds left (start time is one
    // second back, the allowance minutes x 60).
    void LeaveSeconds(std::int32_t left) {
        const auto now = static_cast<std::int32_t>(tp.clock.ticks / 18);
        const std::int32_t elapsedNow = now - door->clock.startTime();
        const std::int32_t move = door->clock.timeAllowance() - left - elapsedNow;
        tp.clock.AdvanceSeconds(static_cast<std::uint32_t>(move));
    }
};

// The same door as a test fixture, started by each test once it has set its caller up.
class DoorLayerTest : public ::testing::Test, public TestDoor {};

}  // namespace zel::test
