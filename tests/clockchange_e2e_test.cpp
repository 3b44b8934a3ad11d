// The real door in local mode while the wall clock changes to and from summer time (the clock
// of the door's process set a few seconds before the change, in a zone that has one): the time
// left and the inactivity count go on as before, and the date shown follows the wall clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/localnode.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// The library the faketime package preloads to set a process's wall clock.
std::string FakeTimeLibrary() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"}) {
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

TEST(ClockChangeDoor, SummerTimeStartingOrEndingMovesNoLimit) {
    const std::string library = FakeTimeLibrary();
    if (library.empty()) GTEST_SKIP() << "the faketime package is not installed";
    struct Row {
        const char* name;
        const char* startUtc;  // three seconds before the change in Europe/London
        const char* date;      // as the headline screen shows it
    };
    const Row rows[] = {
        {"clocks go forward at 01:00 GMT", "1774745997", "03-29-2026"},  // 2026-03-29 00:59:57Z
        {"clocks go back at 02:00 BST", "1792889997", "10-25-2026"},     // 2026-10-25 00:59:57Z
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        CopyDemo(dir);
        const auto started = std::chrono::steady_clock::now();
        LocalNode node(dir, {},
                       {"TZ=Europe/London", "LD_PRELOAD=" + library, "FAKETIME_FMT=%s",
                        std::string("FAKETIME=@") + row.startUtc, "FAKETIME_DONT_FAKE_MONOTONIC=1",
                        // The sanitizers' runtime must otherwise come first among the libraries.
                        "ASAN_OPTIONS=verify_asan_link_order=0"});
        ASSERT_TRUE(node.WaitForText("to Read Headlines")) << row.name << "\n" << node.Screen();
        // The change is three seconds into the door's life; give it two more to show effects
        // (an hour gone, or a caller idle for minus an hour, used to end the visit at once).
        std::this_thread::sleep_until(started + 5s);
        const std::string status = node.Row(25);
        EXPECT_EQ(status.substr(71, 9), " 60 min. ") << row.name << "\n" << node.Screen();
        ASSERT_TRUE(node.process().Running()) << row.name << "\n" << node.Screen();
        node.Type("Y");
        EXPECT_TRUE(node.WaitForText(std::string("HEADLINES FROM THE DAY BEFORE ") + row.date))
            << row.name << "\n" << node.Screen();
        node.Type("N");
        EXPECT_EQ(node.Wait(), 0) << row.name;
    }
}

}  // namespace
}  // namespace zel::test
