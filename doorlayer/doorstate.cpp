// The start-up contents of the message and setting tables and the colour sequences, built once
// by the main flow from the drop file's particulars before DoorInit copies them. Calls nothing
// but the fixed control strings.
#include "doorlayer/doorstate.h"

#include "doorlayer/controlcodes.h"

namespace zel {

namespace {
const std::string kCrLf(kLineBreak);

std::string Sgr(const char* code) { return std::string(kEscape) + "[" + code + "m"; }
}  // namespace

DoorColor DoorColor::ForGraphics(const std::string& graphics) {
    DoorColor color;
    if (graphics < std::string("1")) return color;
    color.normal = Sgr("0");
    color.bold = Sgr("1");
    color.red = Sgr("31");
    color.green = Sgr("32");
    color.yellow = Sgr("33");
    color.blue = Sgr("34");
    color.magenta = Sgr("35");
    color.cyan = Sgr("36");
    color.white = Sgr("37");
    color.backgroundBlue = Sgr("44");
    return color;
}

DoorText BuildDoorText(const DoorColor& c, const CallerInfo& caller) {
    DoorText t;
    t[Slot::chatEntered] = c.normal + std::string(kFormFeed) + kCrLf + kCrLf + c.bold + c.green +
                           "Sysop Chat Mode Entered...";
    t[Slot::chatEndHint] = c.yellow + "\xfe" + " ESC to End Chat Mode" + kCrLf;
    // The sysop greets the caller by name.
    t[Slot::chatGreeting] =
        kCrLf + c.green + "Hello " + caller.userName + ", this is the SysOp." + kCrLf;
    t[Slot::chatSysopColor] = c.cyan;
    t[Slot::chatCallerColor] = c.magenta;
    t[Slot::chatEnded] = c.green + kCrLf + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
    t[Slot::inactivityWarning] =
        c.red + kCrLf + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
    t[Slot::inactivityHangUp] =
        c.red + kCrLf + "**** User inactivity timeout, Hanging Up..." + c.normal;
    t[Slot::hangingUp] = " Hanging Up...";
    t[Slot::noCarrier] = "No Carrier, Communication Lost.";
    t[Slot::dataFileNotFound] = kCrLf + kCrLf + "Data file not found." + kCrLf;
    t[Slot::returningToBbs] = "  Returning to BBS...";
    t[Slot::exceeded] = "Exceeded  ";
    t[Slot::timeLimitExceeded] =
        c.red + kCrLf + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf + kCrLf;
    std::string banner = " Zelgarth door layer, version 6.01, for Linux";
    banner.resize(79, ' ');
    t[Slot::banner] = banner;
    t[Slot::paused] = " Paused   ";
    t[Slot::shelledToDos] = kCrLf + c.red + "The Sysop has shelled to DOS...";
    t[Slot::shellFunction] =
        c.normal + "Sysop DOS Shell Function:" + kCrLf + kCrLf + "Type EXIT to return to door";
    t[Slot::returnedFromDos] =
        c.bold + c.green + kCrLf + "The Sysop has Returned from DOS, Thanks for Waiting!";
    t[Slot::lowTimeWarning] =
        c.red + kCrLf + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
    t[Slot::userName] = caller.userName;
    t[Slot::baudText] = caller.baudText;
    t[Slot::comPort] = caller.comPort;
    t[Slot::graphics] = caller.graphics;
    t[Slot::timeLeft] = caller.timeLeft;
    t[Slot::localMode] = "Local Mode";
    t[Slot::minutesSuffix] = " min. ";
    return t;
}

DoorConfig StartUpDoorConfig() {
    static constexpr std::int16_t kValues[DoorConfig::kIndices] = {
        55, 15, 120, 18, 72, 24, 1, 1 * 16 + 11, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42};
    DoorConfig config;
    for (int i = 1; i <= DoorConfig::kIndices; ++i) config[i] = kValues[i - 1];
    return config;
}

}  // namespace zel
