// The data of one visit: the caller's particulars, the drop-file kind, the colour sequences,
// and the two numbered tables of messages and settings that the main flow fills and the door
// layer copies at initialisation. Table entries are read by meaning through the named slot
// and setting numbers below.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zel {

struct CallerInfo {
    std::string userName;
    std::string baudText;
    std::string comPort;
    std::string graphics;
    std::string timeLeft;
};

enum class DropFileKind : int {
    Unrecognised = -1,
    Local = 0,
    DorInfo = 1,
    DoorSys = 2,
    InfoBbs = 3,
    CallInf = 4,
    SfDat = 5,
    ChainTxt = 6,
    PcBoard = 7,
    Door32 = 8,
};

// The ANSI colour sequences of the game's screens; every entry empty for a caller without colour.
struct DoorColor {
    std::string normal, bold, red, green, yellow, blue, magenta, cyan, white, backgroundBlue;

    // The sequences when `graphics` compares greater than or equal to "1", else all empty.
    static DoorColor ForGraphics(const std::string& graphics);
};

// A table numbered from 1 to Last whose Changes() grows at every writable access and every
// assignment, so that what was read through the const access is known unchanged while it stays
// the same (the status time's refresh skips its work on that).
template <typename Value, int Last>
class ChangeCountedTable {
public:
    ChangeCountedTable() = default;
    ChangeCountedTable(const ChangeCountedTable&) = default;
    ChangeCountedTable& operator=(const ChangeCountedTable& other) {
        entries = other.entries;
        ++changes;
        return *this;
    }
    Value& operator[](int number) {
        ++changes;
        return entries.at(static_cast<std::size_t>(number));
    }
    const Value& operator[](int number) const { return entries.at(static_cast<std::size_t>(number)); }
    std::uint64_t Changes() const { return changes; }

private:
    std::array<Value, Last + 1> entries{};  // entry 0 unused
    std::uint64_t changes = 0;
};

// Messages, slots 1 to 37.
class DoorText : public ChangeCountedTable<std::string, 37> {
public:
    static constexpr int kSlots = 37;
};

// Settings, indices 1 to 18, signed 16-bit.
class DoorConfig : public ChangeCountedTable<std::int16_t, 18> {
public:
    static constexpr int kIndices = 18;
};

namespace Slot {
constexpr int chatEntered = 1;
constexpr int chatEndHint = 2;
constexpr int chatGreeting = 3;
constexpr int chatSysopColor = 4;
constexpr int chatCallerColor = 5;
constexpr int chatEnded = 6;
constexpr int inactivityWarning = 7;
constexpr int inactivityHangUp = 8;
constexpr int hangingUp = 14;
constexpr int noCarrier = 15;
constexpr int dataFileNotFound = 16;
constexpr int returningToBbs = 17;
constexpr int exceeded = 18;
constexpr int timeLimitExceeded = 19;
constexpr int banner = 24;
constexpr int paused = 25;
constexpr int shelledToDos = 26;
constexpr int shellFunction = 27;
constexpr int returnedFromDos = 28;
constexpr int lowTimeWarning = 29;
constexpr int userName = 30;
constexpr int baudText = 32;
constexpr int comPort = 33;
constexpr int graphics = 34;
constexpr int timeLeft = 35;
constexpr int localMode = 36;
constexpr int minutesSuffix = 37;
}  // namespace Slot

namespace Setting {
constexpr int hangUpTicks = 1;
constexpr int inactivityLimit = 3;
constexpr int noCarrierPauseTicks = 4;
constexpr int missingFilePauseTicks = 5;
constexpr int windowLastRow = 6;
constexpr int carrierWatch = 7;
constexpr int statusAttribute = 8;
constexpr int showMinutes = 9;
constexpr int shellCursorRow = 11;
constexpr int sysopExitKeys = 12;
constexpr int lowTimeSeconds = 13;
constexpr int sysopTimeKeys = 14;
constexpr int activityMark = 15;
constexpr int chatRunning = 16;
constexpr int statusLineOn = 17;
constexpr int speedColumn = 18;
}  // namespace Setting

// The messages of slots 1 to 37 built from the colours and the caller's particulars.
DoorText BuildDoorText(const DoorColor& color, const CallerInfo& caller);

// The start-up values of indices 1 to 18.
DoorConfig StartUpDoorConfig();

}  // namespace zel
