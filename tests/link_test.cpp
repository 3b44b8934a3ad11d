// The link wrappers: the driver chosen at open (resident, built-in, none), the answers passed
// on under each, the operations that do nothing, and a caller's port no driver could open.
#include "doorlayer/linewait.h"
#include "doorlayer/link.h"

#include "tests/doorlayer_fixture.h"

namespace zel::test {
namespace {

using LinkTest = DoorLayerTest;

TEST_F(LinkTest, LocalModeOpensNothingAndAnswersZero) {
    UseLocalMode();
    Start();
    LinkSend(*door, "abc");
    LinkSetDtr(*door, 0);
    LinkPurgeInput(*door);
    LinkPurgeOutput(*door);
    EXPECT_EQ(LinkCarrierLost(*door), 0);
    EXPECT_EQ(LinkCharWaiting(*door), 0);
    EXPECT_EQ(LinkReadChar(*door), 0);
    LinkClose(*door);
    EXPECT_EQ(door->line.method(), LinkMethod::NoLink);
    EXPECT_EQ(tp.links.fossilPort, -1);
    EXPECT_EQ(tp.links.uartPort, -1);
    EXPECT_FALSE(HasLine());
}

TEST_F(LinkTest, ResidentDriverAnswersArePassedOn) {
    Start();
    EXPECT_EQ(door->line.method(), LinkMethod::Fossil);
    EXPECT_EQ(tp.links.fossilPort, 0) << "COM1 is port 0";
    Line().CallerTypes("k");
    EXPECT_EQ(LinkCharWaiting(*door), 256);
    EXPECT_EQ(LinkReadChar(*door), 'k');
    EXPECT_EQ(LinkCharWaiting(*door), 0);
    EXPECT_EQ(LinkCarrierLost(*door), 0);
    Line().carrierLost = true;
    EXPECT_EQ(LinkCarrierLost(*door), 128);
    LinkPurgeInput(*door);
    LinkPurgeOutput(*door);
    LinkSend(*door, "");
    LinkSend(*door, "abc");
    EXPECT_EQ(Ops(), (std::vector<std::string>{"purgeIn", "purgeOut", "send:abc"}));
}

TEST_F(LinkTest, WithoutAResidentDriverTheBuiltInDriverTakesThePort) {
    tp.links.fossilAnswers = false;
    caller.comPort = "2";
    door = std::make_unique<Door>(platform);
    DoorInit(*door, BuildDoorText(DoorColor::ForGraphics("1"), caller), config, 0, 2, 5);
    EXPECT_EQ(door->line.method(), LinkMethod::UartDriver);
    EXPECT_EQ(tp.links.fossilPort, 1);
    EXPECT_EQ(tp.links.uartPort, 2);
    EXPECT_EQ(tp.links.uartIrq, 5);
    EXPECT_EQ(tp.links.uartFlow, 2);
    Forget();
    Line().CallerTypes("k");
    EXPECT_EQ(LinkCharWaiting(*door), 1);
    Line().carrierLost = true;
    EXPECT_EQ(LinkCarrierLost(*door), 1);
    LinkPurgeOutput(*door);  // the built-in driver keeps no transmit buffer
    EXPECT_TRUE(watching.events.empty());
}

// Drivers that cannot open anything, as when the sysop names no serial device for the port.
class NoDrivers final : public LinkDrivers {
public:
    std::unique_ptr<Link> OpenFossil(int) override { return nullptr; }
    std::unique_ptr<Link> OpenUart(int, int, int) override { return nullptr; }
};

TEST_F(LinkTest, ACallersPortThatCannotBeOpenedCountsAsCarrierLost) {
    NoDrivers none;
    Platform p{tp.screen, tp.clock,   tp.keyboard,  none,          tp.files,
               tp.shell,  tp.console, tp.timeSlice, tp.endRequests, tp.log};
    Door d(p);
    EXPECT_TRUE(EndsVisit([&] {
        DoorInit(d, BuildDoorText(DoorColor::ForGraphics("1"), caller), config, 0, 0, 0);
    }));
    EXPECT_FALSE(LocalMode(d));
    EXPECT_EQ(d.line.method(), LinkMethod::UartDriver);
    EXPECT_EQ(LinkCarrierLost(d), 0) << "closed now";
    EXPECT_EQ(Cols(25, 29, 49), "  Returning to BBS...");
}

}  // namespace
}  // namespace zel::test
