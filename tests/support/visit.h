// A whole visit in-process: the main flow on the test platform, with the demo directory's
// files in the scratch directory, the scripted keyboard and the fake clock. A visit always
// ends (each idle pass lets a tick go by, so inactivity ends a forgotten one).
#pragma once

#include <string>

#include "door/mainflow.h"
#include "doorlayer/door.h"
#include "tests/support/fakes.h"

namespace zel::test {

class VisitHarness {
public:
    explicit VisitHarness(bool withDemoFiles = true);

    TestPlatform test;
    Door door{test.platform};
    bool ended = false;

    // Runs the visit to its end (VisitEnded); returns false when it ended any other way.
    bool Run(const CallerInfo& caller = LocalModeCaller());

    // A caller on port 1, with or without colour, and the minutes given.
    static CallerInfo RemoteCaller(const std::string& graphics = "1",
                                   const std::string& minutes = "45");

    RecordingLink& link() { return *test.links.link; }
    // The local screen as the sysop would see it: what the door owes it drawn first.
    const TextScreen& Screen();
    ScriptedKeyboard& keys() { return test.keyboard; }
    ScratchDir& dir() { return test.scratch; }
};

}  // namespace zel::test
