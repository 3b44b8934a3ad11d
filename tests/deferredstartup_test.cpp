// What the door puts off until the caller's first bytes are on their way is done once, at the
// first of two moments: the first flush (or send) of the caller's line after bytes were
// offered, or the door's first wait. Seen here through the log lines it holds until then.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/endrequests.h"
#include "platform/linux/eventlog.h"
#include "runtime/deferredstartup.h"
#include "tests/support/fakes.h"

namespace zel {
namespace {

using test::RecordingLinkDrivers;
using test::ScratchDir;

class DeferredStartUpTest : public ::testing::Test {
protected:
    DeferredStartUpTest() : log((dir.path() / "ZELGARTH.LOG").string(), 1, NoSystemLog()) {
        log.Hold();
        log.Write("held until the first bytes");
    }
    bool LogWritten() const { return dir.Read("ZELGARTH.LOG").find("held until") != std::string::npos; }

    ScratchDir dir;
    SignalEndRequests endRequests{SignalEndRequests::RealTime::Later};
    FileEventLog log;
    DeferredStartUp startUp{endRequests, log, nullptr};
    RecordingLinkDrivers drivers;
    LinkDriversFinishingStartUp links{drivers, startUp};
};

TEST_F(DeferredStartUpTest, TheFirstFlushOfOfferedBytesFinishesIt) {
    std::unique_ptr<Link> link = links.OpenFossil(0);
    ASSERT_NE(link, nullptr);
    link->Flush();
    EXPECT_FALSE(LogWritten()) << "a flush with nothing offered is no first output";
    EXPECT_EQ(link->Offer("first"), 5u);
    EXPECT_FALSE(LogWritten()) << "the bytes are only queued: the first byte must not wait";
    link->Flush();
    EXPECT_TRUE(LogWritten());
    EXPECT_EQ(drivers.link->TakeSent(), "first") << "the line is the driver's own";
}

TEST_F(DeferredStartUpTest, TheFirstWaitFinishesItWhenNoBytesWent) {
    test::FakeClock clock;
    test::ScriptedKeyboard keyboard(clock);
    test::SleepingTimeSlice inner(clock, keyboard);
    TimeSliceFinishingStartUp timeSlice(inner, startUp);
    WakeConditions wake;
    wake.wakeTick = clock.ticks + 1;
    timeSlice.Release(wake);
    EXPECT_TRUE(LogWritten());
    EXPECT_EQ(inner.releases, 1);
    // Done once: a later flush of bytes writes nothing more.
    const std::string once = dir.Read("ZELGARTH.LOG");
    std::unique_ptr<Link> link = links.OpenFossil(0);
    link->Offer("x");
    link->Flush();
    EXPECT_EQ(dir.Read("ZELGARTH.LOG"), once);
}

TEST_F(DeferredStartUpTest, NoDriverMeansNoLinkToWrap) {
    drivers.fossilAnswers = false;
    EXPECT_EQ(links.OpenFossil(0), nullptr) << "the door then falls back to the built-in driver";
}

}  // namespace
}  // namespace zel
