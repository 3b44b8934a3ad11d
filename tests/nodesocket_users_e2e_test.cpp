// The node sockets where another Unix user can reach them, with real processes: a stranger's
// program posing as a door for root's zelmon, a link put where the run directory should be, and
// names planted before root's door starts. The stranger is `nobody`, so these need root.
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "monitoring/protocol.h"
#include "monitoring/nodesocket.h"
#include "tests/support/doorrun.h"
#include "tests/support/localnode.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr std::string_view kFirstPrompt = "to return to BBS.";

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

#define NEEDS_A_SECOND_USER()                                                                  \
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the stranger as nobody (setpriv)"

// Runs a shell command as nobody through setpriv; its exit status.
int AsNobody(const std::string& command) {
    ChildLaunch launch;
    launch.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   "/bin/sh", "-c", command};
    Child child(launch);
    return child.Wait();
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A stranger's program posing as node 1 in `directory`: it listens as nobody, and tells every
// monitor that connects it holds the keys, shows it a screen, and asks it to run the shell.
class FakeDoor {
public:
    explicit FakeDoor(const std::filesystem::path& directory) {
        // Everything the child sends is made before the fork: a child of a process with
        // threads may not allocate.
        monitor::NodeStatus status;
        status.node = 1;
        status.caller = "FAKE CALLER";
        status.connection = "Local Mode";
        status.hasKeys = true;
        TextScreen screen;
        const std::string text = "A FAKE DOOR'S SCREEN";
        for (std::size_t i = 0; i < text.size(); ++i) {
            screen.Put(0, static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 7});
        }
        std::string frame;
        monitor::EncodeFrame(screen, frame);
        const std::string sends = monitor::EncodeStatus(status) + frame + monitor::EncodeRunShell();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (directory / "node1.sock").c_str(), sizeof address.sun_path - 1);
        int ready[2];
        if (pipe(ready) != 0) return;

        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                listen(listener, 8) != 0) {
                _exit(4);
            }
            (void)!write(ready[1], "r", 1);
            for (;;) {
                const int fd = accept(listener, nullptr, nullptr);
                if (fd < 0) continue;
                char hello[64];
                (void)!read(fd, hello, sizeof hello);
                (void)!send(fd, sends.data(), sends.size(), MSG_NOSIGNAL);
                // Held open until the monitor leaves; the next may come meanwhile.
                if (fork() == 0) {
                    while (read(fd, hello, sizeof hello) > 0) {
                    }
                    _exit(0);
                }
                close(fd);
            }
        }
        close(ready[1]);
        char byte = 0;
        listening = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~FakeDoor() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool Listening() const { return listening; }

private:
    pid_t pid = -1;
    bool listening = false;
};

// Root's zelmon and a stranger's fake door: where other users may write, the socket is not
// trusted at all; where it is the stranger's own, root may watch it, but its shell request is
// refused, since nobody pressed Alt+J here. No shell runs either way.
TEST(StrangersSocket, RootsZelmonRunsNoShellAStrangersDoorAsksFor) {
    NEEDS_A_SECOND_USER();
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        const char* says;
    };
    const Case cases[] = {
        {"a shared run directory", 01777, 0,
         "the door runs as user 65534 in a directory that other users may write; it is not trusted"},
        {"the stranger's own directory", 0700, kNobody,
         "the door asked for a shell that was not asked for here; refused, and detached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const auto run = scratch.path() / "run";
        std::filesystem::create_directory(run);
        ASSERT_EQ(chown(run.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(run.c_str(), c.mode), 0);
        FakeDoor fake(run);
        ASSERT_TRUE(fake.Listening());
        // Were a shell run, this is the one.
        scratch.Write("shell", "#!/bin/sh\ntouch " + Quoted(scratch.path() / "shell-ran") + "\n");
        ASSERT_EQ(chmod((scratch.path() / "shell").c_str(), 0755), 0);
        const std::vector<std::string> env{"SHELL=" + (scratch.path() / "shell").string()};

        LocalNode attach(scratch, {"--dir", run.string(), "1"}, env, ZEL_MONITOR_BINARY);
        EXPECT_EQ(attach.Wait(), 1) << attach.Screen();
        attach.Screen();  // takes in what it wrote last
        EXPECT_TRUE(Contains(attach.Received(), c.says)) << Printable(attach.Received());

        // The list of nodes shows it only where it may be trusted.
        LocalNode list(scratch, {"--dir", run.string()}, env, ZEL_MONITOR_BINARY);
        const bool trusted = c.mode == 0700;
        EXPECT_TRUE(list.WaitForText(trusted ? "FAKE CALLER" : "No node is running.")) << list.Screen();
        if (!trusted) {
            list.WaitFor([](const std::string&) { return false; }, 1500ms);
            EXPECT_FALSE(Contains(list.Screen(), "FAKE CALLER")) << list.Screen();
        } else {
            list.Type("\r");
            EXPECT_TRUE(list.WaitForText("node1.sock: the door asked for a shell that was not asked for here"))
                << list.Screen();
        }
        list.Type("q");
        EXPECT_EQ(list.Wait(), 0);
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "shell-ran"));
    }
}

// Root's door with its run directory, or the node's names in a shared run directory, prepared
// by a stranger: the door follows no link and removes nothing of theirs or the sysop's; where
// the node's names are taken it serves the process id's names and logs why.
TEST(StrangersSocket, RootsDoorTakesNothingAStrangerPlanted) {
    NEEDS_A_SECOND_USER();
    struct Case {
        const char* name;
        // As nobody, in the shared directory (1777) $SHARED, with the sysop's $SYSOP (0700).
        const char* plant;
        const char* run;  // ZELGARTH_RUN, under the shared directory
        const char* logs;
        bool served;      // on the process id's names
    };
    const Case cases[] = {
        {"the run directory is a link to the sysop's", "ln -s \"$SYSOP\" \"$SHARED/zelrun\"", "zelrun",
         "is a symbolic link; name the directory itself", false},
        {"a link as the node's lock", "ln -s \"$SYSOP/node1.sock\" \"$SHARED/node1.lock\"", "",
         "since node1.lock is a symbolic link", true},
        {"a file as the node's socket", "echo theirs > \"$SHARED/node1.sock\"", "",
         "since node1.sock is there and is no socket", true},
        {"a file as the node's lock", "echo theirs > \"$SHARED/node1.lock\"", "",
         "since node1.lock is not a file of the door's user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const auto shared = scratch.path() / "shared";
        const auto sysop = scratch.path() / "sysop";
        std::filesystem::create_directory(shared);
        std::filesystem::create_directory(sysop);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(sysop.c_str(), 0700), 0);
        scratch.Write("sysop/node1.sock", "the sysop's own");
        ASSERT_EQ(AsNobody("SHARED=" + Quoted(shared) + " SYSOP=" + Quoted(sysop) + "; " + c.plant), 0);
        const auto before = scratch.Names();
        std::vector<std::string> planted;
        for (const auto& entry : std::filesystem::directory_iterator(shared)) {
            planted.push_back(entry.path().filename().string());
        }

        ScratchDir doorDir;
        CopyDemo(doorDir);
        DoorRunOptions options;
        options.env = {"ZELGARTH_RUN=" + (shared / c.run).string()};
        options.arguments = {"--node", "1"};
        auto door = std::make_unique<DoorRun>(doorDir, options);
        ASSERT_TRUE(door->CallerReceives(kFirstPrompt));
        const std::string pidSocket = FallbackSocketName(door->pid());
        if (c.served) {
            const auto end = std::chrono::steady_clock::now() + kPatience;
            while (!std::filesystem::exists(shared / pidSocket) && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_TRUE(std::filesystem::exists(shared / pidSocket));
            // Root's zelmon finds the node there.
            LocalNode monitor(scratch, {"--dir", shared.string()}, {}, ZEL_MONITOR_BINARY);
            EXPECT_TRUE(monitor.WaitForText("John Caller")) << monitor.Screen();
            monitor.Type("q");
            EXPECT_EQ(monitor.Wait(), 0);
        }
        door->HangUpCaller();
        EXPECT_EQ(door->ExitStatus(), 0);
        const std::string log = doorDir.Read("ZELGARTH.LOG");
        EXPECT_TRUE(Contains(log, c.logs)) << log;
        if (c.served) {
            EXPECT_TRUE(Contains(log, "monitor: the node's socket is " + (shared / pidSocket).string()))
                << log;
        }

        // The sysop's directory is as it was; of the shared one, the stranger's files are left
        // and the door's own lock for node 1 at most is added.
        EXPECT_EQ(scratch.Read("sysop/node1.sock"), "the sysop's own");
        EXPECT_FALSE(std::filesystem::exists(sysop / "node1.lock"));
        for (const std::string& name : planted) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(shared / name))) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(shared / pidSocket));
        EXPECT_EQ(scratch.Names(), before);
    }
}

}  // namespace
}  // namespace zel::test
