// Fakes for in-process tests: a clock the test moves (time passes only when the door waits),
// a scripted keyboard whose keys arrive at given ticks, a link that records what is sent and
// carries a caller's queue and a carrier that drops on cue, and a platform that bundles them
// with the real file system in a scratch directory.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files.h"
#include "platform/platform.h"

namespace zel::test {

constexpr std::uint32_t kTicksPerDay = 1573040;

// Starts at a given tick; moves only when told, or by one tick at each wait. The wall clock
// keeps to the count until the test sets it (a change to or from summer time).
class FakeClock final : public Clock {
public:
    std::uint32_t ticks = 18 * 3600;  // one hour past midnight
    CalendarDate date{2026, 12, 20};

    std::uint32_t ReadTicks() override { return ticks; }
    std::uint32_t ReadTimeOfDayTicks() override {
        return static_cast<std::uint32_t>((ticks + wallClockShift) % kTicksPerDay);
    }
    // Sets the wall clock forward (or back, with a negative number) by that many ticks.
    void SetWallClock(std::int64_t shiftTicks) {
        wallClockShift = static_cast<std::uint32_t>(
            ((static_cast<std::int64_t>(wallClockShift) + shiftTicks) % kTicksPerDay + kTicksPerDay) %
            kTicksPerDay);
    }
    std::uint32_t wallClockShift = 0;
    void WaitNextTick() override { Advance(1); }
    CalendarDate Today() override { return date; }

    void Advance(std::uint32_t n) { ticks = (ticks + n) % kTicksPerDay; ++moves; }
    void AdvanceSeconds(std::uint32_t clockSeconds) { Advance(clockSeconds * 18); }
    std::uint64_t moves = 0;
};

// Keys that become available once the clock has reached their tick (0 = at once).
class ScriptedKeyboard final : public Keyboard {
public:
    explicit ScriptedKeyboard(FakeClock& clock) : clock(clock) {}

    void Type(std::string_view text);        // ordinary keys, available now
    void Press(BiosKey key);                 // one key, available now
    void PressAlt(std::uint8_t scan);        // Alt + key with this scan code
    void PressExtended(std::uint8_t scan);   // NUL + scan (function and cursor keys)
    void PressAt(std::uint32_t tick, BiosKey key);
    // Runs `action` when the door first looks at the keyboard at or after the tick.
    void At(std::uint32_t tick, std::function<void()> action);

    std::optional<BiosKey> Peek() override;
    std::optional<BiosKey> Take() override;
    // Nothing scripted, now or later: no key can come until the test adds one.
    bool NoKeyUntilLook() const override { return keys.empty() && actions.empty(); }
    bool Empty() const { return keys.empty(); }
    // The tick of the next key or action still to come (after the clock's tick), if any.
    std::optional<std::uint32_t> NextEventTick() const;

private:
    struct Timed {
        std::uint32_t tick;
        BiosKey key;
    };
    void RunDueActions();
    FakeClock& clock;
    std::deque<Timed> keys;
    std::vector<std::pair<std::uint32_t, std::function<void()>>> actions;
};

// One record of a link operation, for tests that check the order of calls.
struct LinkCall {
    std::string op;  // "send", "dtr", "purgeIn", "purgeOut", "close"
    std::string data;
};

// A caller's line: what the door sends is recorded; the caller's bytes wait in a queue.
class RecordingLink final : public Link {
public:
    std::string sent;              // every byte sent, in order
    std::vector<LinkCall> calls;   // every operation, in order
    std::deque<std::uint8_t> inbound;
    bool carrierLost = false;
    std::int16_t waitingAnswer = 1;  // what CharWaiting answers when a byte waits
    std::int16_t lostAnswer = 1;
    int dtr = 1;
    bool closed = false;

    void CallerTypes(std::string_view text) { inbound.insert(inbound.end(), text.begin(), text.end()); }
    // Everything sent since the last call.
    std::string TakeSent();

    void Send(std::string_view text) override;
    // A slow line: with `room` set, Offer takes no more than that (and uses it up) until the test
    // gives more; `pending` is what OutputPending answers.
    std::optional<std::size_t> room;
    std::size_t pending = 0;
    std::size_t Offer(std::string_view text) override;
    std::size_t OutputPending() override { return pending; }
    void SetDtr(int state) override;
    std::int16_t CarrierLost() override;
    bool handleWakesForAll = true;  // false: a modem line whose carrier only a query reads
    bool HandleWakesForAll() const override { return handleWakesForAll; }
    std::int16_t CharWaiting() override;
    std::int16_t ReadChar() override;
    void PurgeInput() override;
    void PurgeOutput() override { calls.push_back({"purgeOut", ""}); }
    void Flush() override {
        ++flushes;
        lookDue = true;
        if (whenFlushed) whenFlushed();
    }
    int flushes = 0;  // not among `calls`: the door flushes before every wait
    // Run at every Flush: what the line does once the door has moved its queue on (a fast
    // caller reads some of what was still on its way).
    std::function<void()> whenFlushed;
    // A line that answers from its last look, as the door's own driver does: the caller's
    // bytes and a lost carrier are seen at the first query after a Flush, and not before.
    bool looksAtFlush = false;
    bool AnswersFromLastLook() const override { return looksAtFlush && !lookDue; }
    // What QueueRoom answers: a driver whose queue takes that much text whole (0: the door
    // offers a screen piece by piece). Offer takes everything all the same.
    std::size_t queueRoom = 0;
    std::size_t QueueRoom() const override { return queueRoom; }
    // What MicrosecondsToRoom answers: how soon a line of known pace should take more.
    std::uint32_t microsecondsToRoom = 0;
    std::uint32_t MicrosecondsToRoom() override { return microsecondsToRoom; }
    // Run after every send with all sent so far: the caller or the line acts mid-output.
    std::function<void(const std::string& sentSoFar)> afterSend;
    void Close() override;

private:
    void Look();
    std::size_t taken = 0;
    bool lookDue = true;
    std::size_t bytesSeen = 0;  // of `inbound`, at the last look
    bool lostSeen = false;
};

// Hands out one RecordingLink, as a resident driver (fossil) or the built-in driver.
class RecordingLinkDrivers final : public LinkDrivers {
public:
    bool fossilAnswers = true;
    RecordingLink* link = nullptr;  // the link handed out, owned by the door
    int fossilPort = -1, uartPort = -1, uartIrq = -1, uartFlow = -1;

    std::unique_ptr<Link> OpenFossil(int port) override;
    std::unique_ptr<Link> OpenUart(int portNumber, int irq, int flowControl) override;
};

class FakeShell final : public CommandInterpreter {
public:
    explicit FakeShell(TextScreen& screen) : screen(screen) {}
    int runs = 0;
    bool fails = false;
    int leaveCursorRow = 11, leaveCursorCol = 0;  // 0-based, where the "shell" leaves it
    std::function<void()> during;                  // what happens while it runs
    void RunInteractive() override;

private:
    TextScreen& screen;
};

class CountingConsole final : public SysopConsole {
public:
    int paints = 0;
    bool watched = true;  // false stands for a door with no sysop's terminal
    std::function<void()> onPaint;  // what the sysop would see is looked at here
    void Paint(bool) override {
        ++paints;
        if (onPaint) onPaint();
    }
    bool Watched() const override { return watched; }
};

// Each release sleeps as the platform's does: the clock moves on to the tick the door asked to
// be woken at, or to the keyboard's next scripted key or action when that comes first (a real
// key would wake the door then); a key already waiting ends the release at once. A release with
// no tick to wake at lets one tick pass. Throws when the door keeps releasing while no time
// passes, which on a real machine would be a spin.
class SleepingTimeSlice final : public TimeSlice {
public:
    SleepingTimeSlice(FakeClock& clock, ScriptedKeyboard& keyboard)
        : clock(clock), keyboard(keyboard) {}
    int releases = 0;
    std::vector<std::uint32_t> wakes;  // the clock's tick at the end of each release
    std::vector<bool> sending;         // what each release was told of output still going out
    // A door that looked at every tick: each release lets one tick pass, whatever it asks for.
    bool wakeEveryTick = false;
    std::function<void()> beforeEachRelease;  // a look at the door as it goes to sleep
    void Release(const WakeConditions& wake) override;
    std::function<void()> whileAsleep;  // what happens while the door sleeps (a slow line drains)

private:
    FakeClock& clock;
    ScriptedKeyboard& keyboard;
    int releasesInPlace = 0;
};

class FakeEndRequests final : public EndRequests {
public:
    bool requested = false;
    bool EndRequested() override { return requested; }
};

// A file's bytes in memory, read as the file services read one; `piece`, when not 0, is the
// most a Read hands over at once, so that lines fall across reads.
class BytesReader final : public FileReader {
public:
    explicit BytesReader(std::string bytes, std::size_t piece = 0)
        : bytes(std::move(bytes)), piece(piece) {}
    std::size_t Read(char* buffer, std::size_t size) override;
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override;
    std::string bytes;

private:
    std::size_t piece;
    std::size_t next = 0;
};

// The log's lines, kept in memory.
class RecordingLog final : public EventLog {
public:
    std::vector<std::string> lines;
    void Write(std::string_view event) override { lines.emplace_back(event); }
    // The lines that hold `text`.
    std::vector<std::string> With(std::string_view text) const;
};

// A scratch directory, removed at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return dir; }
    void Write(const std::string& name, std::string_view bytes) const;
    std::string Read(const std::string& name) const;
    // The names of the files in it, sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path dir;
};

// Copies the demo directory's files into `dir` (over any of the same name).
void CopyDemo(const ScratchDir& dir);

// Everything a door needs, faked but for the files, which live in a scratch directory.
struct TestPlatform {
    TestPlatform();

    ScratchDir scratch;
    TextScreen screen;
    FakeClock clock;
    ScriptedKeyboard keyboard{clock};
    RecordingLinkDrivers links;
    LinuxFileSystem files;
    FakeShell shell{screen};
    CountingConsole console;
    SleepingTimeSlice timeSlice{clock, keyboard};
    FakeEndRequests endRequests;
    RecordingLog log;
    Platform platform{screen,  clock,     keyboard,    links, files, shell,
                      console, timeSlice, endRequests, log};
};

// The text of one screen row (1-based), 80 characters.
std::string RowText(const TextScreen& screen, int row);
// The attribute of one cell (1-based).
std::uint8_t AttrAt(const TextScreen& screen, int row, int col);

}  // namespace zel::test
