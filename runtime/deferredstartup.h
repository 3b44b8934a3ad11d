// What the door puts off until the caller's first bytes are on their way, so that the first
// byte waits for none of it: the handlers of the real-time signals, the node's socket for the
// sysop's monitors and the log lines held until then. It is done once, right after the first
// flush of the caller's line that carries bytes, or before the door first waits (no line, or
// one that never took a byte), whichever comes first. Both moments are seen by the two stand-ins
// below, which the platform of a run puts between the door layer and its own link drivers and
// time slice; nothing under them knows of it.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zel {

class FileEventLog;
class MonitorServer;
class SignalEndRequests;

class DeferredStartUp {
public:
    // `monitors` may be null: the node's socket could not be prepared.
    DeferredStartUp(SignalEndRequests& endRequests, FileEventLog& log, MonitorServer* monitors)
        : endRequests(endRequests), log(log), monitors(monitors) {}
    // Does what was put off; later calls do nothing.
    void Finish();

private:
    SignalEndRequests& endRequests;
    FileEventLog& log;
    MonitorServer* monitors;
    bool finished = false;
};

// The link drivers, whose links finish the start-up after their first flush or send of bytes.
class LinkDriversFinishingStartUp final : public LinkDrivers {
public:
    LinkDriversFinishingStartUp(LinkDrivers& drivers, DeferredStartUp& startUp)
        : drivers(drivers), startUp(startUp) {}
    std::unique_ptr<Link> OpenFossil(int port) override;
    std::unique_ptr<Link> OpenUart(int portNumber, int irq, int flowControl) override;

private:
    LinkDrivers& drivers;
    DeferredStartUp& startUp;
};

// The time slice, which finishes the start-up before its first release.
class TimeSliceFinishingStartUp final : public TimeSlice {
public:
    TimeSliceFinishingStartUp(TimeSlice& timeSlice, DeferredStartUp& startUp)
        : timeSlice(timeSlice), startUp(startUp) {}
    void Release(const WakeConditions& wake) override {
        startUp.Finish();
        timeSlice.Release(wake);
    }

private:
    TimeSlice& timeSlice;
    DeferredStartUp& startUp;
};

}  // namespace zel
