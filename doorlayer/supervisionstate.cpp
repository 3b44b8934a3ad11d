// What supervision keeps of one visit, with its invariants checked after every change.
#include "doorlayer/supervisionstate.h"

#include <cassert>
#include <utility>

namespace zel {

void Supervision::BeginShell() {
    assert(!shellActive);  // the hot keys are not read while it runs, so none can start another
    shellActive = true;
    CheckInvariants();
}

void Supervision::EndShell() {
    shellActive = false;
    CheckInvariants();
}

void Supervision::Want(Takeover takeover) {
    wanted = takeover;
    CheckInvariants();
}

Takeover Supervision::TakeWanted() {
    const Takeover takeover = wanted;
    wanted = Takeover::None;
    return takeover;
}

void Supervision::EndForError(std::string reason) {
    end = VisitEnd::Error;
    errorReason = std::move(reason);
}

bool Supervision::BeginExit() {
    if (exiting) return false;
    exiting = true;
    return true;
}

void Supervision::CheckInvariants() const {
    // No hot key is read while the shell runs, so nothing can be asked for meanwhile.
    assert(!(shellActive && wanted != Takeover::None));
}

}  // namespace zel
