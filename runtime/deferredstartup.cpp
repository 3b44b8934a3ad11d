// The start-up put off until the caller's first bytes are on their way, and the two moments it
// is done at.
#include "runtime/deferredstartup.h"

#include <string>

#include "monitoring/server.h"
#include "platform/linux/endrequests.h"
#include "platform/linux/eventlog.h"

namespace zel {

void DeferredStartUp::Finish() {
    if (finished) return;
    finished = true;
    endRequests.InstallRealTime();
    std::string why;
    if (monitors && !monitors->Listen(why)) {
        log.WriteFirstHeld("monitor: the node's socket is not served, " + why);
    }
    log.WriteHeld();
}

namespace {

// A link of the caller's line as the driver made it, which finishes the start-up once the line
// has been handed bytes and moved them on: the first flush (or whole send) after bytes were
// offered is the one that writes them.
class LinkFinishingStartUp final : public Link {
public:
    LinkFinishingStartUp(std::unique_ptr<Link> link, DeferredStartUp& startUp)
        : link(std::move(link)), startUp(startUp) {}

    void Send(std::string_view text) override {
        link->Send(text);
        if (!text.empty()) startUp.Finish();
    }
    std::size_t Offer(std::string_view text) override {
        const std::size_t taken = link->Offer(text);
        if (taken > 0) offered = true;
        return taken;
    }
    void Flush() override {
        link->Flush();
        if (offered) startUp.Finish();
    }
    int OutputHandle() const override { return link->OutputHandle(); }
    std::uint32_t MicrosecondsToRoom() override { return link->MicrosecondsToRoom(); }
    std::size_t OutputPending() override { return link->OutputPending(); }
    void SetDtr(int state) override { link->SetDtr(state); }
    std::int16_t CarrierLost() override { return link->CarrierLost(); }
    std::int16_t CharWaiting() override { return link->CharWaiting(); }
    std::int16_t ReadChar() override { return link->ReadChar(); }
    void PurgeInput() override { link->PurgeInput(); }
    void PurgeOutput() override { link->PurgeOutput(); }
    bool AnswersFromLastLook() const override { return link->AnswersFromLastLook(); }
    std::size_t QueueRoom() const override { return link->QueueRoom(); }
    void Close() override { link->Close(); }
    int PollHandle() const override { return link->PollHandle(); }
    bool HandleWakesForAll() const override { return link->HandleWakesForAll(); }

private:
    std::unique_ptr<Link> link;
    DeferredStartUp& startUp;
    bool offered = false;
};

std::unique_ptr<Link> Finishing(std::unique_ptr<Link> link, DeferredStartUp& startUp) {
    if (!link) return link;
    return std::make_unique<LinkFinishingStartUp>(std::move(link), startUp);
}

}  // namespace

std::unique_ptr<Link> LinkDriversFinishingStartUp::OpenFossil(int port) {
    return Finishing(drivers.OpenFossil(port), startUp);
}

std::unique_ptr<Link> LinkDriversFinishingStartUp::OpenUart(int portNumber, int irq,
                                                            int flowControl) {
    return Finishing(drivers.OpenUart(portNumber, irq, flowControl), startUp);
}

}  // namespace zel
