// The visit's tables: every message slot byte for byte with colour and without, the colour
// sequences, and the start-up settings.
#include <gtest/gtest.h>

#include "door/mainflow.h"
#include "doorlayer/doorstate.h"

namespace zel {
namespace {

// The escape character and the bracket that open a colour sequence. The hex escape ends at the
// bracket, which is no hex digit, so appending "1m" gives the whole bold sequence.
const std::string E = "\x1b[";

TEST(DoorColor, AllOrNothing) {
    const DoorColor on = DoorColor::ForGraphics("1");
    EXPECT_EQ(on.normal, E + "0m");
    EXPECT_EQ(on.bold, E + "1m");
    // Joining seven fields makes one comparison check both their values and their order: two
    // swapped colours would change the joined text.
    EXPECT_EQ(on.red + on.green + on.yellow + on.blue + on.magenta + on.cyan + on.white,
              E + "31m" + E + "32m" + E + "33m" + E + "34m" + E + "35m" + E + "36m" + E + "37m");
    EXPECT_EQ(on.backgroundBlue, E + "44m");
    // Any text at or above "1" is colour; "", "0" and "01" are not.
    for (const char* graphics : {"1", "2", "10", "Y"}) {
        // The comparison is by text, not by number: "10" counts because it is longer than "1" with
        // the same start, "Y" because its first character sorts higher.
        EXPECT_EQ(DoorColor::ForGraphics(graphics).bold, E + "1m") << graphics;
    }
    // " 1" is off for the same reason as "01": its first character, a blank, sorts below "1".
    for (const char* graphics : {"", "0", "01", " 1"}) {
        const DoorColor off = DoorColor::ForGraphics(graphics);
        // The joined text is empty only when each of the five fields is, so one sequence left
        // behind would show here.
        EXPECT_EQ(off.normal + off.bold + off.red + off.blue + off.backgroundBlue, "") << graphics;
    }
}

TEST(DoorText, EverySlotWithColour) {
    // The values go in as name, speed, port, graphics and minutes, and come back in slots 30 and
    // 32 to 35. Port and graphics are both "1" here; the local-mode test, with "0" and "1", tells
    // those two slots apart.
    CallerInfo caller{"John Doe", "2400 Baud", "1", "1", "45"};
    const DoorText t = BuildDoorText(DoorColor::ForGraphics("1"), caller);
    const struct {
        int slot;
        std::string text;
    } rows[] = {
        {1, E + "0m\f\r\n\r\n" + E + "1m" + E + "32mSysop Chat Mode Entered..."},
        {2, E + "33m\xfe ESC to End Chat Mode\r\n"},
        {3, "\r\n" + E + "32mHello John Doe, this is the SysOp.\r\n"},
        {4, E + "36m"},
        {5, E + "35m"},
        {6, E + "32m\r\n\r\nSysop Chat Mode Ended.\r\n"},
        {7, E + "31m\r\n\r\n**** Warning - User inactivity timeout in 30 seconds."},
        {8, E + "31m\r\n**** User inactivity timeout, Hanging Up..." + E + "0m"},
        {14, " Hanging Up..."},
        {15, "No Carrier, Communication Lost."},
        {16, "\r\n\r\nData file not found.\r\n"},
        {17, "  Returning to BBS..."},
        {18, "Exceeded  "},
        {19, E + "31m\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n"},
        {25, " Paused   "},
        {26, "\r\n" + E + "31mThe Sysop has shelled to DOS..."},
        {27, E + "0mSysop DOS Shell Function:\r\n\r\nType EXIT to return to door"},
        {28, E + "1m" + E + "32m\r\nThe Sysop has Returned from DOS, Thanks for Waiting!"},
        {29, E + "31m\r\n**** Warning: Less than 2 minutes remaining this call.\r\n"},
        {30, "John Doe"},
        {32, "2400 Baud"},
        {33, "1"},
        {34, "1"},
        {35, "45"},
        {36, "Local Mode"},
        {37, " min. "},
    };
    for (const auto& row : rows) EXPECT_EQ(t[row.slot], row.text) << "slot " << row.slot;
    // Slot 24 is checked by its length and its leading blank only. With the table above and the
    // empty slots below, slots 1 to 37 are each looked at once.
    EXPECT_EQ(t[24].size(), 79u);
    EXPECT_EQ(t[24][0], ' ');
    for (int reserved : {9, 10, 11, 12, 13, 20, 21, 22, 23, 31}) EXPECT_EQ(t[reserved], "") << reserved;
}

TEST(DoorText, WithoutColourNoSlotCarriesAnEscape) {
    const DoorText t = BuildDoorText(DoorColor::ForGraphics("0"), CallerInfo{"A", "B", "1", "0", "5"});
    // Without colour only the sequence in front goes; the line ends and the wording stay as in the
    // coloured row for slot 6.
    EXPECT_EQ(t[Slot::chatEnded], "\r\n\r\nSysop Chat Mode Ended.\r\n");
    // Slots count from 1, so the last one is kSlots itself and the loop must include it.
    for (int slot = 1; slot <= DoorText::kSlots; ++slot) {
        EXPECT_EQ(t[slot].find('\x1b'), std::string::npos) << "slot " << slot;
    }
}

TEST(DoorText, LocalModeCopiesTheCapitalisedCaller) {
    CallerInfo caller = LocalModeCaller();
    EXPECT_EQ(caller.userName, "SysOp");
    EXPECT_EQ(caller.baudText, "0 BAUD,N,8,1");
    // The name has to change before BuildDoorText runs, since the slot takes the name the caller
    // holds at that moment.
    caller.userName = "Sysop";  // as the start-up capitalises it
    const DoorText t = BuildDoorText(DoorColor::ForGraphics(caller.graphics), caller);
    EXPECT_EQ(t[Slot::userName], "Sysop");
    EXPECT_EQ(t[Slot::comPort], "0");
    EXPECT_EQ(t[Slot::graphics], "1");
    EXPECT_EQ(t[Slot::timeLeft], "180");
}

TEST(DoorConfig, StartUpValues) {
    const DoorConfig config = StartUpDoorConfig();
    // The array counts from 0 and the settings from 1, so config[1] is 55 and config[18] is 42. A
    // new setting needs its value added at the end here, or the loop reads past the array.
    const std::int16_t expected[] = {55, 15, 120, 18, 72, 24, 1, 27, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42};
    for (int index = 1; index <= DoorConfig::kIndices; ++index) {
        EXPECT_EQ(config[index], expected[index - 1]) << "index " << index;
    }
}

}  // namespace
}  // namespace zel
