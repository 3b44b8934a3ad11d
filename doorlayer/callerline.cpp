#include "doorlayer/callerline.h"

#include <algorithm>
#include <cassert>

namespace zel {

namespace {
// A line whose driver paces the output itself has no handle to wake the door: it is looked at
// again after a millisecond (sooner where its pace says it will have room by then), then after
// twice as long each time it has taken nothing, up to a tick, so a fast line goes on at once
// and a slow one costs a few wakes a second. The visit's very first look comes after a
// twentieth of that: the line's pace is not known yet, and a caller on a fast line has taken
// the first window long before a millisecond is up, while a slow line pays five early looks
// once.
constexpr std::uint32_t kVeryFirstRetryMicroseconds = 50;
constexpr std::uint32_t kFirstRetryMicroseconds = 1000;
constexpr std::uint32_t kLastRetryMicroseconds = 32000;
}  // namespace

void CallerLine::Choose(LinkMethod chosen, std::int16_t port) {
    chosenMethod = chosen;
    chosenPort = port;
}

void CallerLine::FallBackTo(LinkMethod chosen) { chosenMethod = chosen; }

void CallerLine::Install(std::unique_ptr<Link> opened) {
    quiet = false;
    driver = std::move(opened);
}

Link* CallerLine::Driver() const {
    if (closed || chosenMethod == LinkMethod::NoLink) return nullptr;
    return driver.get();
}

bool CallerLine::Unopened() const {
    return chosenMethod != LinkMethod::NoLink && !closed && !driver;
}

void CallerLine::Close() {
    quiet = false;
    if (Link* open = Driver()) open->Close();
    closed = true;
}

void CallerLine::NoteLook(bool foundQuiet) {
    quiet = foundQuiet;
    timeSeen = false;
}

void CallerLine::Offered(std::size_t taken) {
    offered += taken;
    if (taken == 0) return;
    // New output: the looks at a line its driver paces start short again, whatever the last
    // wait had grown them to while the line took nothing.
    retryMicroseconds = 0;
    if (stalled) Moved();
}

std::int32_t CallerLine::StallSince(std::int32_t now) {
    if (!stalled) {
        stalled = true;
        stallMark = now;
    }
    return stallMark;
}

void CallerLine::NoteStallWarned() {
    stallWarned = true;
    CheckInvariants();
}

void CallerLine::Moved() {
    stalled = false;
    stallWarned = false;
    retryMicroseconds = 0;
    CheckInvariants();
}

std::uint32_t CallerLine::NextRetryMicroseconds(std::uint32_t dueFromPace) {
    if (retryMicroseconds == 0) {
        retryMicroseconds = lookedAtBefore ? kFirstRetryMicroseconds : kVeryFirstRetryMicroseconds;
        lookedAtBefore = true;
        // A line that has shown its pace is looked at once it should have taken half of what
        // the kernel holds for it (or all, with the queue empty), or the rest of it at the pace
        // it took some since the last look, whichever comes first: a fast caller whose reading
        // paused for a moment goes on within 50 microseconds, not a millisecond later.
        std::uint32_t due = dueFromPace;
        if (dueFromLastLook > 0 && (due == 0 || dueFromLastLook < due)) due = dueFromLastLook;
        if (due > 0) {
            retryMicroseconds = std::clamp(due, kVeryFirstRetryMicroseconds, retryMicroseconds);
        }
        dueFromLastLook = 0;
    } else {
        retryMicroseconds = std::min(retryMicroseconds * 2, kLastRetryMicroseconds);
    }
    CheckInvariants();
    return retryMicroseconds;
}

void CallerLine::NotePendingAtRelease(std::size_t pending) {
    if (pending < pendingAtRelease) {
        // It took that much during the last sleep: at that pace the rest is due after this.
        const std::uint64_t took = pendingAtRelease - pending;
        dueFromLastLook = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t{retryMicroseconds} * pending / took, kLastRetryMicroseconds));
        retryMicroseconds = 0;
    }
    pendingAtRelease = pending;
}

void CallerLine::CheckInvariants() const {
    assert((stalled || !stallWarned) && "a stall's warning outlived the stall");
    assert(retryMicroseconds <= kLastRetryMicroseconds);
}

}  // namespace zel
