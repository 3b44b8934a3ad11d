// The real door hanging up a caller on the BBS's pseudo-terminal while the BBS reads it slowly:
// what the door said before the hang-up still reaches the caller whole, whether the door runs
// as root (whose hang-up would throw away what the BBS has not read) or as another user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/doorrun.h"

namespace zel::test {
namespace {

const std::string kTimeUp = "**** Time Limit Exceeded. Call Back Tomorrow ****";

struct LastWordsCase {
    const char* name;
    bool asNobody;
    int bytesPerSecond;  // how fast the BBS reads the pty
    // The sysop takes the caller's last minute away while an intro of this many bytes is still
    // on its way; 0: no intro to wait for, the configured limit of 0 minutes ends the visit as
    // soon as the door has read it.
    int introBytes;
};

class LastWords : public ::testing::TestWithParam<LastWordsCase> {};

std::string Intro(int bytes) {
    std::string intro;
    while (static_cast<int>(intro.size()) + 80 <= bytes) intro += std::string(78, '.') + "\r\n";
    return intro;
}

// The door hangs the line up right after the time limit's message.
TEST_P(LastWords, TheTimeLimitMessageReachesTheCallerBeforeTheHangUp) {
    const LastWordsCase param = GetParam();
    DoorRunOptions options;
    options.line = CallerLine::Pty;
    options.callerBytesPerSecond = param.bytesPerSecond;
    if (param.asNobody) {
        if (geteuid() != 0) GTEST_SKIP() << "running the door as another user needs root";
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/setpriv";
        options.runAs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        options.sysopPtyOwner = 65534;
    }
    ScratchDir dir;
    CopyDemo(dir);
    if (param.introBytes == 0) {
        dir.Write("Zelgarth.cfg", "Sysop\r\nZelgarth\r\n\r\n0\r\n");
    } else {
        dir.Write("zel1.ANS", Intro(param.introBytes));
        options.dropFile = DoorSysFile(true, 1);  // the sysop's Alt+- takes that minute
        options.sysopTerminal = true;
    }
    if (param.asNobody) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    }
    DoorRun door(dir, options);
    if (param.introBytes != 0) {
        ASSERT_TRUE(door.CallerReceives(std::string(78, '.'))) << Printable(door.CallerBytes());
        door.SysopTypes("\x1b-");
    }
    EXPECT_EQ(door.ExitStatus(), 0);
    ASSERT_TRUE(door.CallerLineEnds()) << Printable(door.CallerBytes());
    const std::string got = door.CallerBytes();
    EXPECT_NE(got.find(kTimeUp + "\r\n\r\n"), std::string::npos) << Printable(got);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LastWords,
    ::testing::Values(LastWordsCase{"RootAtOnce", false, 240, 0},
                      LastWordsCase{"NobodyAtOnce", true, 240, 0},
                      LastWordsCase{"RootBehindAnIntro", false, 2400, 6000},
                      LastWordsCase{"NobodyBehindAnIntro", true, 2400, 6000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zel::test
