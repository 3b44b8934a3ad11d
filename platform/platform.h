// The PC services the door stands on, as small interfaces: clock, keyboard, serial link,
// DOS files, command interpreter, the sysop's console and the time-slice release. The door
// layer calls only these; platform/linux implements them for a real terminal, and the tests
// plug in fakes (tests/support). One `Platform` bundles references to them; no singletons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/textscreen.h"

namespace zel {

struct CalendarDate {
    int year = 1980;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};

// The BIOS timer: 18.2065 ticks a second (1,573,040 a day), wrapping every day, read as one
// 32-bit value. Like the PC's count it starts at the local time of day and then only counts on,
// so that setting the wall clock (summer time, a correction) moves no limit, mark or pause.
class Clock {
public:
    virtual ~Clock() = default;
    // The count that elapsed time, the inactivity marks and the pauses are measured on.
    virtual std::uint32_t ReadTicks() = 0;
    // The count in clock seconds of 18 ticks (ReadTicks() / 18): the door reads it at every
    // output, and a clock may know more cheaply that it has not changed.
    virtual std::uint32_t ReadClockSeconds() { return ReadTicks() / 18; }
    // Ticks since local midnight as the wall clock reads now, for what is about the time of day.
    virtual std::uint32_t ReadTimeOfDayTicks() = 0;
    // Returns once ReadTicks has moved on by one; sleeps, never spins.
    virtual void WaitNextTick() = 0;
    virtual CalendarDate Today() = 0;
};

// One key from the BIOS keyboard buffer. An ordinary key has its character code (scan
// irrelevant); an extended key has ascii 0 and its PC scan code (F1 59, Up 72, ...); an Alt
// combination has ascii 0, its scan code (Alt+H 35, Alt+minus 130) and `alt` set.
struct BiosKey {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    bool alt = false;
    friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// The sysop's keyboard (INT 16h). Never blocks.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual std::optional<BiosKey> Peek() = 0;  // the key at the head of the buffer, kept
    virtual std::optional<BiosKey> Take() = 0;  // the key at the head, removed
    // A descriptor that becomes readable when a key may have arrived; -1 when there is none.
    virtual int PollHandle() const { return -1; }
    // Peek and Take may answer from the keys read already; after this call the next of them
    // looks at the terminal again. The door calls it at every wait and once per block of
    // output, so that the look between two pieces of a screen costs no system call.
    virtual void LookAgain() {}
    // True when Peek and Take are sure to answer no key until the next LookAgain: no key is
    // read ahead and the next look is not due yet. The door then asks nothing between two looks.
    virtual bool NoKeyUntilLook() const { return false; }
};

// One link method's driver for the caller's line (one class per method). Queries answer as the
// method does (a waiting character is 256 under one driver and 1 under another); callers treat
// any non-zero answer as true. No operation reports an error.
class Link {
public:
    virtual ~Link() = default;
    // Hands the whole text to the line, the driver's own way (a test's recording link takes it
    // at once). The door itself sends through Offer.
    virtual void Send(std::string_view text) = 0;
    // The driver's transmit queue takes as much of the text as it has room for, in order, and
    // says how much that was; it never waits. A line that is gone takes everything and drops it.
    // The door waits (still serving keys, the carrier, the clock and end requests) and offers the
    // rest once OutputHandle is writable or the next clock tick has come.
    virtual std::size_t Offer(std::string_view text) {
        Send(text);
        return text.size();
    }
    // A descriptor that becomes writable when the queue can move on to the line; -1 when there
    // is none (the driver then moves it at the next Flush, at the latest one clock tick later).
    virtual int OutputHandle() const { return -1; }
    // With no such descriptor: how soon the line should have taken enough to move the queue on,
    // in microseconds, from the pace it has shown, or with the queue empty, all that it still
    // holds for the caller; 0 when it cannot tell. It may look at the line to answer.
    virtual std::uint32_t MicrosecondsToRoom() { return 0; }
    // How much of what the driver took is still on its way: what its queue holds and, as far as
    // the line can tell, what the kernel has not sent on. 0 once the caller has it all.
    virtual std::size_t OutputPending() { return 0; }
    virtual void SetDtr(int state) = 0;  // 0 lower, 1 raise
    virtual std::int16_t CarrierLost() = 0;
    virtual std::int16_t CharWaiting() = 0;
    virtual std::int16_t ReadChar() = 0;  // only after CharWaiting answered true
    virtual void PurgeInput() = 0;
    virtual void PurgeOutput() = 0;
    // Moves what the queue holds onto the line as far as the line takes it now, without waiting,
    // and makes the next queries look at the line afresh (between two Flushes they answer from
    // what the last look saw). The door calls it at every pass of a wait and once per block of
    // output; a driver that holds nothing and looks every time does nothing.
    virtual void Flush() {}
    // True when CarrierLost and CharWaiting are sure to answer as they last did until the next
    // Flush or input operation (they answer from the last look and asking would not look again).
    // The door then asks nothing between two pieces of a screen.
    virtual bool AnswersFromLastLook() const { return false; }
    // How much text Offer is sure to take whole now, so that it can be queued as one (0: offer
    // it piece by piece). A line that is gone answers 0, though Offer takes everything there.
    virtual std::size_t QueueRoom() const { return 0; }
    virtual void Close() = 0;
    // A descriptor that becomes readable when the caller sends; -1 when there is none.
    virtual int PollHandle() const { return -1; }
    // False when something the door must see does not wake a poll of that descriptor (a lost
    // carrier that only a query of the modem lines reads, input held back to the port's
    // speed): a waiting door then looks at every tick, as it did before it slept.
    virtual bool HandleWakesForAll() const { return true; }
};

// Finds and opens the drivers behind the link methods.
class LinkDrivers {
public:
    virtual ~LinkDrivers() = default;
    // The resident driver's initialisation for the 0-based port: the link when a driver
    // answers, nullptr when none does (the built-in driver is then used).
    virtual std::unique_ptr<Link> OpenFossil(int port) = 0;
    // The built-in serial driver for port number 1.. (1 is COM1), with the IRQ (0 = default)
    // and the flow-control mode (0 none, 1 XON/XOFF, 2 RTS/CTS, other both); speed 0 keeps
    // the port's speed and format; carrier-watch mode is set.
    virtual std::unique_ptr<Link> OpenUart(int portNumber, int irq, int flowControl) = 0;
};

// Numeric error codes of the DOS file services, as the door's error trap expects them.
namespace ErrorCode {
constexpr int overflow = 6;
constexpr int outOfMemory = 7;
constexpr int fileNotFound = 53;
constexpr int fileAlreadyOpen = 55;
constexpr int deviceIoError = 57;
constexpr int diskFull = 61;
constexpr int inputPastEnd = 62;
constexpr int badFileName = 64;
constexpr int deviceUnavailable = 68;
constexpr int permissionDenied = 70;
constexpr int pathFileAccessError = 75;
constexpr int pathNotFound = 76;
}  // namespace ErrorCode

// The failure of a file operation (or a number out of range), carrying its numeric code.
class FileError : public std::runtime_error {
public:
    FileError(int code, std::string name, const std::string& what)
        : std::runtime_error(what), code(code), name(std::move(name)) {}
    int code;
    std::string name;
};

// The text of a code for people ("File not found", "Permission denied", ...).
std::string ErrorCodeText(int code);

// DOS sharing modes. Deny-write reads hold a shared lock, compatibility-mode access an
// exclusive one, deny-none none; a conflicting lock held past about a second fails with code 70.
enum class Sharing { DenyNone, DenyWrite, Compatibility };

class FileReader {
public:
    virtual ~FileReader() = default;
    // Reads up to `size` bytes; 0 at the end of the file. Throws FileError.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // Reads up to `size` bytes from `offset` on, leaving the place of Read alone; 0 at or past
    // the end of the file. Throws FileError.
    virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
};

// DOS file services over names resolved case-insensitively (the exact spelling first; a new
// file gets the program's spelling). Each operation opens, locks, works and closes the file.
// Every failure throws FileError with its code.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::string ReadAll(std::string_view name, Sharing sharing) = 0;
    virtual std::unique_ptr<FileReader> OpenRead(std::string_view name, Sharing sharing) = 0;
    // Compatibility mode: creates the file when missing and appends `line` CR LF in one write;
    // a file whose last byte is not LF first gets a CR LF, so that two lines never run together.
    virtual void AppendLine(std::string_view name, std::string_view line) = 0;
    // Creates or empties the file with `bytes`, through a temporary name and a rename, so that
    // a reader never sees it half written; an existing file keeps its owner and mode, and where
    // no new file can be made beside it (or it could not keep the owner) it is rewritten in
    // place.
    virtual void Replace(std::string_view name, std::string_view bytes) = 0;
    // Find-first: true when an ordinary, non-hidden file matches (wildcards * and ?).
    virtual bool FindFirst(std::string_view pattern) = 0;
};

// The system's command interpreter, run interactively for the sysop.
class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    // Runs it on the sysop's terminal and waits for it to end; afterwards the screen's hardware
    // cursor stands where the interpreter left it. Throws FileError when it cannot be started.
    virtual void RunInteractive() = 0;
};

// What the caller is doing, as a sysop watching the node from elsewhere reads it.
enum class CallerActivity : std::uint8_t { Starting, Intro, Headlines, AddingHeadline, Chat, Shell };

// The sysop's terminal, on which the local screen is painted.
class SysopConsole {
public:
    virtual ~SysopConsole() = default;
    // Paints what changed; without `force` at most every ~30 ms, so long output stays cheap.
    virtual void Paint(bool force) = 0;

    // Facts about the visit for a sysop who watches the node from another terminal; a console
    // that only paints ignores them. Cheap: the door reports at every output and every wait.
    virtual void NoteCaller(std::string_view /*name*/, std::string_view /*connection*/) {}
    virtual void NoteMinutesLeft(std::int32_t /*minutes*/) {}
    virtual void NoteActivity(CallerActivity /*activity*/) {}
    // A wait for the caller's key begins (true: its idle count starts now) or ends.
    virtual void NoteKeyWait(bool /*waiting*/) {}
    // False when no sysop can see this screen (no sysop's terminal at all): a pause that only
    // holds a message there can then be skipped.
    virtual bool Watched() const { return true; }
};

// What ends one release of the processor, besides a key on the sysop's keyboard and a request
// to end, which always do.
struct WakeConditions {
    int linkHandle = -1;  // readable when the caller has sent something or the line has gone
    // The tick count (as ReadTicks gives it) at which the waiting door has something to do: the
    // release lasts until the count reads this value. A count the clock has already reached
    // (up to half a day back) ends the release at once; none means only input ends it.
    std::optional<std::uint32_t> wakeTick;
    int outputHandle = -1;  // writable when the line can take more of the door's output
    // More than 0: the release lasts this long at the most (a line whose driver paces the
    // output itself, and has no handle to watch for it).
    std::uint32_t retryMicroseconds = 0;
    // The door's output is still going out (a send waiting for the line to take more, or a wait
    // before the caller has what was sent): the sysop's screen is painted as during output, at
    // most every ~30 ms, rather than at once.
    bool sending = false;
};

// Cooperation with the machine while the door idles.
class TimeSlice {
public:
    virtual ~TimeSlice() = default;
    // Gives the processor away until one of the conditions holds. It may also end early (a
    // signal), so callers look again and release again.
    virtual void Release(const WakeConditions& wake) = 0;
};

// Requests from outside to end the visit (SIGTERM, SIGHUP from the BBS).
class EndRequests {
public:
    virtual ~EndRequests() = default;
    virtual bool EndRequested() = 0;
};

// The sysop's record of the door's events (ZELGARTH.LOG): one line each, stamped with the date,
// the time, the node and the process. Shared by every node; never fails the visit.
class EventLog {
public:
    virtual ~EventLog() = default;
    // Adds one line; a log that cannot be written loses the line and nothing else.
    virtual void Write(std::string_view event) = 0;
};

struct Platform {
    TextScreen& screen;
    Clock& clock;
    Keyboard& keyboard;
    LinkDrivers& links;
    FileSystem& files;
    CommandInterpreter& shell;
    SysopConsole& console;
    TimeSlice& timeSlice;
    EndRequests& endRequests;
    EventLog& log;
};

}  // namespace zel
