// A whole visit in-process: the demo directory's files copied to the scratch directory, then
// the main flow run on the test platform until the visit ends. Used by the main-flow tests.
#include "tests/support/visit.h"

#include <filesystem>

#include "doorlayer/output.h"

namespace zel::test {

VisitHarness::VisitHarness(bool withDemoFiles) {
    if (withDemoFiles) CopyDemo(test.scratch);
}

bool VisitHarness::Run(const CallerInfo& caller) {
    try {
        RunVisit(door, caller);
    } catch (const VisitEnded&) {
        ended = true;
    }
    return ended;
}

const TextScreen& VisitHarness::Screen() {
    DrawOwedText(door);
    return test.screen;
}

CallerInfo VisitHarness::RemoteCaller(const std::string& graphics, const std::string& minutes) {
    return CallerInfo{"JOHN O'BRIEN-SMITH", "2400 Baud", "1", graphics, minutes};
}

}  // namespace zel::test
