// The sysop's hot keys: what each Alt key does, and the carrier watch and end requests served
// with them. Calls the BIOS keyboard reads, supervision's ends and the link's carrier query.
#include "doorlayer/hotkeys.h"

#include "doorlayer/keys.h"
#include "doorlayer/link.h"
#include "doorlayer/supervision.h"

namespace zel {

namespace {

// BIOS key codes of the sysop's hot keys (minus the scan code).
constexpr std::int16_t kAltR = -19;
constexpr std::int16_t kAltX = -45;
constexpr std::int16_t kAltH = -35;
constexpr std::int16_t kAltJ = -36;
constexpr std::int16_t kAltC = -46;
constexpr std::int16_t kAltMinus = -130;
constexpr std::int16_t kAltEquals = -131;

constexpr std::int32_t kSysopTimeStep = 60;

bool SysopTimeKeysOn(const Door& door) {
    return door.config[Setting::sysopTimeKeys] == 1 && door.config[Setting::showMinutes] != 0;
}

void ActOnHotKey(Door& door, std::int16_t key) {
    switch (key) {
    case kAltR:
    case kAltX:
        if (door.config[Setting::sysopExitKeys] == 1) {
            door.supervision.EndFor(VisitEnd::SysopReturn);
            ExitToBbs(door);
        }
        break;
    case kAltH:
        door.supervision.EndFor(VisitEnd::SysopHangUp);
        HangUp(door);
        ExitToBbs(door);  // never returns
    case kAltJ:
        door.supervision.Want(Takeover::Shell);
        break;
    case kAltMinus:
        if (SysopTimeKeysOn(door)) door.clock.MoveStart(-kSysopTimeStep);
        break;
    case kAltEquals:
        if (SysopTimeKeysOn(door)) {
            door.clock.MoveStart(kSysopTimeStep);
            // Re-armed whatever the time of day, so the caller is warned again should the
            // gift still leave less than the warning threshold.
            door.supervision.RearmWarning();
        }
        break;
    case kAltC:
        if (door.config[Setting::chatRunning] == 0) door.supervision.Want(Takeover::Chat);
        break;
    default:
        break;  // any other key typed with Alt held is swallowed
    }
}

}  // namespace

void ServeSysopKeys(Door& door) {
    const bool carrierLost =
        door.config[Setting::carrierWatch] == 1 && LinkCarrierLost(door) != 0;
    if (AltHeld(door) && !door.supervision.ShellActive()) ActOnHotKey(door, ReadBiosKey(door));
    // A request from outside to end (the BBS's SIGTERM or SIGHUP) ends the visit as a lost
    // line does, whether or not the carrier is watched.
    if (carrierLost || EndRequested(door)) {
        door.supervision.EndFor(carrierLost ? VisitEnd::CarrierLost : VisitEnd::EndRequest);
        NoCarrier(door);
    }
}

}  // namespace zel
