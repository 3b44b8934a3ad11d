// The packaged logrotate example run for real on a door directory: logrotate renames the log
// and creates an empty one, and the next visit's lines go into the new file, none into the old.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/doorrun.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

const char* const kLogrotate = "/usr/sbin/logrotate";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A visit that reads the intro and answers N.
void Visit(const ScratchDir& dir) {
    DoorRun door(dir, {});
    ASSERT_TRUE(door.CallerReceives("to return to BBS.")) << Printable(door.CallerBytes());
    door.CallerTypes("n");
    ASSERT_EQ(door.ExitStatus(), 0);
}

int Logrotate(const ScratchDir& work, const std::string& config) {
    const std::string configPath = (work.path() / "zelgarth").string();
    work.Write("zelgarth", config);
    chmod(configPath.c_str(), 0644);  // logrotate refuses a configuration others may write
    Fd output(open((work.path() / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ChildLaunch launch;
    launch.argv = {kLogrotate, "-f", "-s", (work.path() / "state").string(), configPath};
    launch.stdoutFd = output.get();
    Child child(launch);
    return child.Wait(30s);
}

TEST(Logrotate, TheExampleRotatesAndTheNextVisitWritesTheNewFile) {
    if (access(kLogrotate, X_OK) != 0) GTEST_SKIP() << "logrotate is not installed";
    ScratchDir dir, work;
    CopyDemo(dir);
    Visit(dir);
    const std::string before = dir.Read("ZELGARTH.LOG");
    ASSERT_NE(before.find("visit end"), std::string::npos) << before;

    // The example as shipped, pointed at this directory and at the user running the test.
    std::string config = ReadFile(std::filesystem::path(ZEL_SOURCE_DIR) / "docs/examples/logrotate");
    ASSERT_NE(config.find("/srv/bbs/doors/zelgarth/ZELGARTH.LOG {"), std::string::npos);
    ReplaceAll(config, "/srv/bbs/doors/zelgarth", dir.path().string());
    const std::string user = getpwuid(getuid())->pw_name;
    const std::string group = getgrgid(getgid())->gr_name;
    ReplaceAll(config, "bbs bbs", user + " " + group);
    ASSERT_EQ(Logrotate(work, config), 0) << ReadFile(work.path() / "output");

    // Renamed, not copied: the old lines whole in ZELGARTH.LOG.1, an empty log made in its place.
    EXPECT_EQ(dir.Read("ZELGARTH.LOG.1"), before);
    EXPECT_EQ(dir.Read("ZELGARTH.LOG"), "");
    struct stat info {};
    ASSERT_EQ(stat((dir.path() / "ZELGARTH.LOG").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);

    Visit(dir);
    EXPECT_EQ(dir.Read("ZELGARTH.LOG.1"), before);
    const std::string after = dir.Read("ZELGARTH.LOG");
    EXPECT_NE(after.find("visit start"), std::string::npos) << after;
    EXPECT_NE(after.find("visit end"), std::string::npos) << after;
    EXPECT_EQ(after.find(before), std::string::npos);
}

}  // namespace
}  // namespace zel::test
