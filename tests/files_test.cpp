// The DOS file services on real files in a scratch directory: case-insensitive names, the
// error codes, sharing locks held by another process, the one-write append, replacement through
// a temporary name, and find-first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/files.h"
#include "tests/support/fakes.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// The code of the FileError that `action` throws, or -1 when it throws none.
int CodeOf(const std::function<void()>& action) {
    // An exception of another type is not caught here and goes on to the caller, so it cannot pass
    // for a code.
    try {
        action();
    } catch (const FileError& error) {
        return error.code;
    }
    return -1;
}

// Hidden files and leftovers are listed too, so comparing with the full list of expected names
// also shows that no temporary file remains. Directory order is unspecified, hence the sort; it
// goes by byte value, which puts upper case before lower case.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `take` in a child process, which then holds whatever it opened until the holder is
// destroyed; the constructor returns once the child has done its part.
class ChildHolder {
public:
    explicit ChildHolder(const std::function<void()>& take) {
        // ready brings the child's one-byte answer to the parent. Nothing is written to release:
        // the child blocks reading it and wakes at end of file when the parent closes the write
        // end.
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char ok = 'y';
            // An exception must not unwind out of the constructor in the child, or a second copy
            // of the test program would go on running. It becomes 'n' and the child still waits
            // for its release.
            try {
                take();
            } catch (...) {
                ok = 'n';
            }
            (void)!::write(ready[1], &ok, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);  // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // The child has closed its own copy of this end, so closing this one in Release() is what
        // ends the child's read.
        releaseFd = release[1];
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        // If the child dies before it answers, the read brings nothing, ok keeps its 'n' and taken
        // is false.
        taken = ok == 'y';
    }
    ~ChildHolder() { Release(); }
    // May be called early and again by the destructor; the second call finds pid at -1 and does
    // nothing. It returns after the child has ended, when the kernel has closed the child's files
    // and dropped their locks, so the next operation can count on a free file.
    void Release() {
        if (pid <= 0) return;
        ::close(releaseFd);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // False when `take` threw; tests check it before relying on the lock being held.
    bool taken = false;

private:
    pid_t pid = -1;
    int releaseFd = -1;
};

// Runs `body` in a child process and returns its exit status (for process-wide settings such as
// a file-size limit).
int InChild(const std::function<int()>& body) {
    // 99 means that the body threw and 100 that a signal ended the child, so a body should return
    // other numbers for its own failures. A failed EXPECT inside the child would not reach the
    // parent's results; the exit status is the one thing that comes back. _exit keeps the child
    // from running the test program's own clean-up.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 99;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class FilesTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    // Built from scratch's path, so scratch has to be declared before it: members are initialised
    // in the order of their declaration.
    LinuxFileSystem files{scratch.path().string()};
    // Joins the name as spelled, with no search for another case, so it can serve as the expected
    // value.
    std::string At(const std::string& name) const { return (scratch.path() / name).string(); }
};

// Each component is matched on its own. From the first one that does not exist the name stays as
// asked, so "sub/MISSING/FILE.TXT" corrects just "Sub". Doubled and trailing slashes disappear,
// while a leading "./" is kept.
TEST_F(FilesTest, ResolvesEachComponentIgnoringCaseExactSpellingFirst) {
    fs::create_directories(scratch.path() / "Sub" / "Inner");
    scratch.Write("ZELGART.DAT", "x");
    scratch.Write("zel1.ans", "x");
    scratch.Write("setup.dat", "x");
    // Two files whose names differ only in case, which needs a case-sensitive file system.
    // "Setup.Dat" equals neither, and 'E' (69) comes before 'e' (101), so SETUP.DAT is chosen.
    scratch.Write("SETUP.DAT", "x");
    scratch.Write("Sub/Inner/File.TXT", "x");
    struct Row {
        const char* asked;
        const char* expected;
    } rows[] = {
        {"ZELGART.DAT", "ZELGART.DAT"},
        {"zelgart.dat", "ZELGART.DAT"},
        {"ZEL1.ANS", "zel1.ans"},
        {"setup.dat", "setup.dat"},    // both spellings exist: the exact one wins
        {"SETUP.DAT", "SETUP.DAT"},
        {"Setup.Dat", "SETUP.DAT"},    // neither exact: the lowest in byte order
        {"SUB/INNER/FILE.TXT", "Sub/Inner/File.TXT"},
        {"sub//inner/file.txt", "Sub/Inner/File.TXT"},
        {"sub/MISSING/FILE.TXT", "Sub/MISSING/FILE.TXT"},
        {"NEW.DAT", "NEW.DAT"},
        {"./zelgart.dat", "./ZELGART.DAT"},
        {"Sub/Inner/File.TXT", "Sub/Inner/File.TXT"},
        {"Sub/Inner/File.TXT/", "Sub/Inner/File.TXT"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(files.Resolve(row.asked), At(row.expected)) << row.asked;
    }
    // An absolute name is resolved the same way, whatever the base directory.
    LinuxFileSystem other("/nonexistent");
    // The scratch directory keeps its real spelling; the part below it is changed in case to be
    // looked up.
    std::string upper = scratch.path().string() + "/SUB/inner/FILE.txt";
    EXPECT_EQ(other.Resolve(upper), At("Sub/Inner/File.TXT"));
    // With "." as the base the result gets no "./" in front, and a name that does not exist comes
    // back unchanged.
    EXPECT_EQ(LinuxFileSystem(".").Resolve("relative/NAME"), "relative/NAME");
}

TEST_F(FilesTest, ReadsWholeAndInSmallPieces) {
    std::string big;
    // i * 7 runs through the 256 byte values, NUL, CR and LF among them, and the shift adds one
    // after each 512 bytes: byte 0 is 0 and byte 512 is 1. A block that is repeated or out of
    // place therefore shows up in the comparison.
    for (int i = 0; big.size() < 1'000'000; ++i) big += static_cast<char>(i * 7 + (i >> 9));
    scratch.Write("zel1.ans", big);
    EXPECT_EQ(files.ReadAll("ZEL1.ANS", Sharing::DenyWrite), big);

    auto reader = files.OpenRead("Zel1.Ans", Sharing::DenyNone);
    std::string pieces;
    // A million bytes is not a multiple of 12: full pieces would leave 4 bytes over, so the end of
    // the file falls inside a piece.
    char piece[12];
    while (std::size_t got = reader->Read(piece, sizeof piece)) pieces.append(piece, got);
    EXPECT_EQ(pieces, big);
    // Reading again at the end gives 0 once more instead of an error.
    EXPECT_EQ(reader->Read(piece, sizeof piece), 0u);

    scratch.Write("empty", "");
    EXPECT_EQ(files.ReadAll("EMPTY", Sharing::DenyNone), "");
}

TEST_F(FilesTest, AFileTooLargeToReadWholeIsOutOfMemory) {
    scratch.Write("ZELGART.DAT", "");
    // 100 << 30 is over 107 thousand million, too much for an int, so the constant is widened
    // before the shift. The file takes up no such space on the disk because nothing is written to
    // it.
    fs::resize_file(scratch.path() / "ZELGART.DAT", std::uintmax_t{100} << 30);  // sparse
    try {
        files.ReadAll("ZELGART.DAT", Sharing::DenyWrite);
        FAIL() << "a 100 GB file was read whole";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code, 7);
        // The message carries the name as it was asked for, without the directory.
        EXPECT_EQ(std::string(error.what()), "Out of memory: ZELGART.DAT");
    }
}

// The rows separate a missing file (53) from a missing directory on the way to it (76), which also
// covers a file used as a directory. A directory in place of a file is 75, and a name that cannot
// be used at all is 64.
TEST_F(FilesTest, FailuresCarryTheirCodes) {
    fs::create_directory(scratch.path() / "NEWS");
    scratch.Write("ZELGART.DAT", "x\r\n");
    // Longer than the 255 bytes that Linux file systems usually allow for one name.
    const std::string longName(300, 'A');
    // The length is given because the text would otherwise end at the NUL and become plain "ZEL".
    const std::string withNul("ZEL\0GART.DAT", 12);
    struct Row {
        const char* what;
        std::function<void()> action;
        int code;
    } rows[] = {
        {"read a missing file", [&] { files.ReadAll("NOSUCH.DAT", Sharing::DenyWrite); }, 53},
        {"stream a missing file", [&] { files.OpenRead("NOSUCH.ANS", Sharing::DenyNone); }, 53},
        {"read in a missing directory", [&] { files.ReadAll("NODIR/X.DAT", Sharing::DenyNone); }, 76},
        {"read below a file", [&] { files.ReadAll("ZELGART.DAT/X", Sharing::DenyNone); }, 76},
        {"read a directory", [&] { files.ReadAll("news", Sharing::DenyWrite); }, 75},
        {"stream a directory", [&] { files.OpenRead("NEWS", Sharing::DenyNone); }, 75},
        {"append to a directory", [&] { files.AppendLine("News", "x"); }, 75},
        {"append in a missing directory", [&] { files.AppendLine("NODIR/X.DAT", "x"); }, 76},
        {"replace a directory", [&] { files.Replace("NEWS", "x"); }, 75},
        {"replace in a missing directory", [&] { files.Replace("NODIR/X.CFG", "x"); }, 76},
        {"empty name", [&] { files.ReadAll("", Sharing::DenyNone); }, 64},
        {"NUL in a name", [&] { files.ReadAll(withNul, Sharing::DenyNone); }, 64},
        {"NUL in an appended name", [&] { files.AppendLine(withNul, "x"); }, 64},
        {"name too long", [&] { files.ReadAll(longName, Sharing::DenyNone); }, 64},
        {"name too long to replace", [&] { files.Replace(longName, "x"); }, 64},
    };
    for (const Row& row : rows) EXPECT_EQ(CodeOf(row.action), row.code) << row.what;
    // The failed calls must leave nothing behind: the file keeps its bytes, and no "ZEL" was made
    // from the name cut at its NUL.
    EXPECT_EQ(scratch.Read("ZELGART.DAT"), "x\r\n");
    EXPECT_FALSE(fs::exists(scratch.path() / withNul.substr(0, 3)));
}

TEST_F(FilesTest, WriteProtectionIsAnAccessError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through any permission";
    scratch.Write("ZELGART.DAT", "A\r\n");
    fs::permissions(At("ZELGART.DAT"), fs::perms::owner_read);
    EXPECT_EQ(CodeOf([&] { files.AppendLine("ZELGART.DAT", "x"); }), 75);
    // The directory is still writable, so a rename over the file would succeed; the refusal has to
    // come from the file's own permissions.
    EXPECT_EQ(CodeOf([&] { files.Replace("ZELGART.DAT", "x"); }), 75);
    fs::permissions(At("ZELGART.DAT"), fs::perms::none);
    EXPECT_EQ(CodeOf([&] { files.ReadAll("ZELGART.DAT", Sharing::DenyNone); }), 75);
}

TEST_F(FilesTest, FullDiskIsCode61AndLeavesNoHalfLine) {
    // A file-size limit makes the kernel stop a write short, as a full disk does.
    scratch.Write("ZELGART.DAT", std::string(90, 'h') + "\r\n");
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The file has 92 bytes and the line needs 22, so 8 would fit before the limit of 100
        // stops the write. With SIGXFSZ ignored the write reports an error instead of ending the
        // process. The hard limit is lowered too and an ordinary process cannot raise it again,
        // hence the child.
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (CodeOf([&] { files.AppendLine("ZELGART.DAT", std::string(20, 'n')); }) != 61) return 1;
        // SETUP.DAT does not exist yet, and 200 bytes pass the limit whatever file they are
        // written to first.
        if (CodeOf([&] { files.Replace("SETUP.DAT", std::string(200, 's')); }) != 61) return 2;
        return 0;
    });
    // 1 points to the append, 2 to the replacement, 99 to an exception that is not a FileError.
    EXPECT_EQ(status, 0);
    // The part of the line that did fit must be gone again, back to the 92 bytes.
    EXPECT_EQ(scratch.Read("ZELGART.DAT"), std::string(90, 'h') + "\r\n");
    // Neither a partial SETUP.DAT nor a temporary file is left.
    EXPECT_EQ(Listing(scratch.path()), std::vector<std::string>{"ZELGART.DAT"});
}

TEST_F(FilesTest, DenyWriteReadersShareButKeepAppendersAndReplacersOut) {
    scratch.Write("ZELGART.DAT", "A\r\n");
    // Declared outside the lambda so that the reader outlives it. The child fills its own copy and
    // keeps the file open until it exits; the parent's pointer stays null.
    std::unique_ptr<FileReader> held;
    ChildHolder reader([&] { held = files.OpenRead("zelgart.dat", Sharing::DenyWrite); });
    ASSERT_TRUE(reader.taken);

    EXPECT_EQ(files.ReadAll("ZELGART.DAT", Sharing::DenyWrite), "A\r\n");
    EXPECT_EQ(files.ReadAll("ZELGART.DAT", Sharing::DenyNone), "A\r\n");
    EXPECT_EQ(CodeOf([&] { files.AppendLine("ZELGART.DAT", "B"); }), 70);
    // A rename needs no lock, so a replacement has to respect the reader's lock on purpose.
    EXPECT_EQ(CodeOf([&] { files.Replace("ZELGART.DAT", "C\r\n"); }), 70);
    EXPECT_EQ(scratch.Read("ZELGART.DAT"), "A\r\n");

    reader.Release();
    // The same append that was refused now goes through, so the refusal came from the lock alone.
    files.AppendLine("ZELGART.DAT", "B");
    EXPECT_EQ(scratch.Read("ZELGART.DAT"), "A\r\nB\r\n");
}

TEST_F(FilesTest, AnAppenderKeepsReadersAndOtherAppendersOut) {
    scratch.Write("ZELGART.DAT", "A\r\n");
    // Another node in the middle of its append: an exclusive lock, taken with raw fcntl.
    ChildHolder appender([&] {
        // The descriptor is left open on purpose: the lock lasts as long as it does and goes when
        // the child exits.
        const int fd = ::open(At("ZELGART.DAT").c_str(), O_RDWR);
        // Zeroed, so start and length are 0, which with SEEK_SET covers the file from its
        // beginning to whatever end it has. An open-file-description lock also requires l_pid to
        // be 0.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_OFD_SETLK fails at once when it cannot have the lock; the exception then makes `taken`
        // false.
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) throw std::runtime_error("lock");
    });
    ASSERT_TRUE(appender.taken);

    EXPECT_EQ(CodeOf([&] { files.ReadAll("ZELGART.DAT", Sharing::DenyWrite); }), 70);
    EXPECT_EQ(CodeOf([&] { files.OpenRead("ZELGART.DAT", Sharing::DenyWrite); }), 70);
    // Compatibility is refused here just as DenyWrite is.
    EXPECT_EQ(CodeOf([&] { files.ReadAll("ZELGART.DAT", Sharing::Compatibility); }), 70);
    EXPECT_EQ(CodeOf([&] { files.AppendLine("ZELGART.DAT", "B"); }), 70);
    // DenyNone does not ask for the lock, so it reads even during another node's append.
    EXPECT_EQ(files.ReadAll("ZELGART.DAT", Sharing::DenyNone), "A\r\n");

    appender.Release();
    EXPECT_EQ(files.ReadAll("ZELGART.DAT", Sharing::DenyWrite), "A\r\n");
}

TEST_F(FilesTest, ALockHeldForAMomentIsWaitedForAndOneHeldLongerFails) {
    scratch.Write("ZELGART.DAT", "A\r\n");
    // Passed to ChildHolder, so it runs in the child and the lock belongs to that process, not to
    // the one under test.
    const auto holdExclusively = [&] {
        const int fd = ::open(At("ZELGART.DAT").c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) throw std::runtime_error("lock");
    };
    struct Row {
        const char* name;
        std::function<void()> operation;
    };
    const Row rows[] = {
        {"append", [&] { files.AppendLine("ZELGART.DAT", "B"); }},
        {"deny-write read", [&] { files.ReadAll("ZELGART.DAT", Sharing::DenyWrite); }},
        {"replace", [&] { files.Replace("ZELGART.DAT", "A\r\nB\r\n"); }},
    };
    for (const Row& row : rows) {
        // Another node's operation that takes a tenth of a second: waited for, then done.
        {
            ChildHolder other(holdExclusively);
            ASSERT_TRUE(other.taken) << row.name;
            // Lets go from a second thread because this one is busy waiting inside the operation.
            std::thread letGo([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                other.Release();
            });
            // -1 means that no FileError came: the operation outlasted the 100 ms.
            EXPECT_EQ(CodeOf(row.operation), -1) << row.name;
            // Joined before the block ends, so the thread cannot still be using `other` while it
            // is destroyed; the destructor's Release() then has nothing left to do.
            letGo.join();
        }
        // A node that holds on: the error path, after the wait.
        ChildHolder other(holdExclusively);
        ASSERT_TRUE(other.taken) << row.name;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CodeOf(row.operation), 70) << row.name;
        // A lower bound only: it shows that the operation kept trying for about a second, where an
        // immediate refusal would give the same code 70.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << row.name;
    }
    // The append adds B once, the replacement writes the same two lines, and the three refused
    // attempts change nothing.
    EXPECT_EQ(scratch.Read("ZELGART.DAT"), "A\r\nB\r\n");
}

TEST_F(FilesTest, AppendEndsEveryLineAndNeverJoinsTwo) {
    struct Row {
        const char* what;
        // nullopt means that there is no file at all, unlike "", which is an existing file of no
        // bytes.
        std::optional<std::string> before;
        // A lone LF counts as a line end and gets nothing added, but a lone CR does not: "OLD\r"
        // gets a CR LF of its own before NEW.
        std::string after;
    } rows[] = {
        {"missing file is created", std::nullopt, "NEW\r\n"},
        {"empty file", "", "NEW\r\n"},
        {"ends with CR LF", "OLD\r\n", "OLD\r\nNEW\r\n"},
        {"ends with a lone LF", "OLD\n", "OLD\nNEW\r\n"},
        {"last line unterminated", "OLD", "OLD\r\nNEW\r\n"},
        {"ends with a lone CR", "OLD\r", "OLD\r\r\nNEW\r\n"},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        LinuxFileSystem here(dir.path().string());
        if (row.before) dir.Write("zelgart.dat", *row.before);
        here.AppendLine("ZELGART.DAT", "NEW");
        // An existing file keeps its spelling; a new one takes the spelling asked for. A listing
        // of one name then shows that no second file was made beside the old one.
        const std::string expectedName = row.before ? "zelgart.dat" : "ZELGART.DAT";
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{expectedName}) << row.what;
        EXPECT_EQ(dir.Read(expectedName), row.after) << row.what;
    }
}

TEST_F(FilesTest, AppendsFromManyProcessesStayWholeLines) {
    scratch.Write("ZELGART.DAT", "");
    constexpr int kWriters = 4, kLines = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string line = std::string(60, static_cast<char>('a' + w));
            // i moves on only after a successful append, so a refused line is tried again and each
            // writer ends with exactly 150 lines.
            for (int i = 0; i < kLines;) {
                try {
                    files.AppendLine("zelgart.dat", line);
                    ++i;
                } catch (const FileError& error) {
                    // Another code ends the writer with status 1, which the parent checks after
                    // waiting.
                    if (error.code != 70) ::_exit(1);  // another node holds it: try again
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string all = scratch.Read("ZELGART.DAT");
    // 4 writers with 150 lines of 62 bytes (60 letters and CR LF) make 37,200 bytes. A lost or
    // doubled line changes that size.
    ASSERT_EQ(all.size(), std::size_t{kWriters * kLines * 62});
    for (std::size_t at = 0; at < all.size(); at += 62) {
        // Each writer has its own letter, so the first byte of a line tells what the other 59 must
        // be. A line mixed from two writers, or one that starts off the 62-byte step, fails.
        ASSERT_EQ(all.substr(at, 62), std::string(60, all[at]) + "\r\n") << "at " << at;
    }
}

TEST_F(FilesTest, ReplaceKeepsSpellingAndPermissionsAndLeavesNoTemporary) {
    scratch.Write("setup.dat", "old\r\n");
    // Owner-only access, narrower than a new file usually gets, so a replacement that did not
    // carry the mode over would be noticed.
    fs::permissions(At("setup.dat"), fs::perms::owner_read | fs::perms::owner_write);
    files.Replace("SETUP.DAT", "John\r\nSmith\r\n\r\n45\r\n");
    files.Replace("ZELGARTH.CFG", "new\r\n");
    // Exactly two names: the existing file in its lower case, the new one as asked, and no
    // temporary.
    EXPECT_EQ(Listing(scratch.path()), (std::vector<std::string>{"ZELGARTH.CFG", "setup.dat"}));
    EXPECT_EQ(scratch.Read("setup.dat"), "John\r\nSmith\r\n\r\n45\r\n");
    EXPECT_EQ(fs::status(At("setup.dat")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // Empty text is a valid replacement and leaves an empty file, found here under another case.
    files.Replace("zelgarth.cfg", "");
    EXPECT_EQ(scratch.Read("ZELGARTH.CFG"), "");

    // A link to a shared file stays a link; the file it names gets the bytes.
    fs::create_directory(scratch.path() / "shared");
    scratch.Write("shared/real.cfg", "old");
    // The target is relative to the directory of the link, so it has to be followed from there.
    fs::create_symlink("shared/real.cfg", scratch.path() / "LINKED.CFG");
    files.Replace("linked.cfg", "through the link");
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "LINKED.CFG"));
    EXPECT_EQ(scratch.Read("shared/real.cfg"), "through the link");
    // No temporary file may stay beside the target either, although the call named a file in
    // another directory.
    EXPECT_EQ(Listing(scratch.path() / "shared"), std::vector<std::string>{"real.cfg"});
}

TEST_F(FilesTest, WhereNoFileCanBeMadeAWritableFileIsRewrittenInPlaceKeepingOwnerAndMode) {
    // The directory and the files belong to whoever runs the test; the replacing process is
    // another user where the test runs as root (root could make files anywhere).
    scratch.Write("ZELGARTH.CFG", "old config\r\n");
    scratch.Write("SETUP.DAT", "old setup\r\n");
    const auto writableByAll = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    fs::permissions(At("ZELGARTH.CFG"), writableByAll);
    // The group gets no access here while others may write. A process in the file's group would be
    // refused, which is why the child gives up its groups below.
    fs::permissions(At("SETUP.DAT"), fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::others_read | fs::perms::others_write);
    struct stat before {};
    ASSERT_EQ(::stat(At("ZELGARTH.CFG").c_str(), &before), 0);
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // Without write permission on the directory no file can be created or renamed in it, which
    // rules out going through a temporary name. The files themselves stay writable.
    fs::permissions(scratch.path(), readOnly);

    const int status = InChild([&] {
        // Groups go first and the user last, since a process that is no longer root may not change
        // its groups. Without root the child stays the owner, and the read-only directory is
        // enough to stop new files.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0)) {
            // Tells a failed change of user apart from a failed replacement, which ends in 99.
            return 3;
        }
        LinuxFileSystem asAnother(scratch.path().string());
        asAnother.Replace("zelgarth.cfg", "John\r\nSmith\r\n\r\n45\r\n");
        asAnother.Replace("setup.dat", "new setup\r\n");
        return 0;
    });
    // Write permission comes back before the first ASSERT, which would leave the test and with it
    // a directory that its owner could not empty.
    fs::permissions(scratch.path(), fs::perms::owner_all | readOnly);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(scratch.Read("ZELGARTH.CFG"), "John\r\nSmith\r\n\r\n45\r\n");
    EXPECT_EQ(scratch.Read("SETUP.DAT"), "new setup\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(At("ZELGARTH.CFG").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The same inode shows that the bytes went into the existing file; a new file renamed over it
    // would have another number, and here perhaps another owner.
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten where it was";
    EXPECT_EQ(fs::status(At("ZELGARTH.CFG")).permissions(), writableByAll);
    EXPECT_EQ(Listing(scratch.path()), (std::vector<std::string>{"SETUP.DAT", "ZELGARTH.CFG"}));
}

TEST_F(FilesTest, AReaderSeesTheOldOrTheNewFileWhole) {
    // Different letters and different lengths, so a mixed, short or empty read equals neither
    // text.
    const std::string first(200'000, 'A'), second(150'000, 'B');
    // Written before the fork, so the reader finds a file from its first read on.
    files.Replace("ZELGARTH.CFG", first);
    const pid_t writer = ::fork();
    if (writer == 0) {
        // Even rounds write the shorter text and odd ones the longer, so each round changes both
        // the size and the bytes.
        for (int i = 0; i < 200; ++i) files.Replace("ZELGARTH.CFG", i % 2 ? first : second);
        ::_exit(0);
    }
    for (int i = 0; i < 300; ++i) {
        // DenyNone takes no lock that would hold the writer off, so the whole text has to come
        // from the way the file is replaced.
        const std::string seen = files.ReadAll("zelgarth.cfg", Sharing::DenyNone);
        ASSERT_TRUE(seen == first || seen == second) << "read " << i << ": " << seen.size();
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Looked at after the writer has ended, since a temporary file may well exist while it is
    // still working.
    EXPECT_EQ(Listing(scratch.path()), std::vector<std::string>{"ZELGARTH.CFG"});
}

TEST_F(FilesTest, FindFirstSeesOrdinaryVisibleFilesOnly) {
    scratch.Write("ZEL1.ANS", "x");
    scratch.Write("zel1.asc", "x");
    scratch.Write("Readme", "x");
    scratch.Write(".hidden.ans", "x");
    scratch.Write("ro.txt", "x");
    // A read-only file still counts as an ordinary one.
    fs::permissions(At("ro.txt"), fs::perms::owner_read);
    fs::create_directories(scratch.path() / "NEWS.DIR");
    fs::create_directories(scratch.path() / "Sub");
    scratch.Write("Sub/Inner.TXT", "x");
    // The search must not stop at the directory that matches "Notes" exactly, but go on to the
    // file NOTES.
    fs::create_directories(scratch.path() / "Notes");  // a directory with this very name ...
    scratch.Write("NOTES", "x");                         // ... and a file with another spelling
    // A link counts as what it points to: this one is found as a file, the one to a directory
    // below is not.
    fs::create_symlink("ZEL1.ANS", scratch.path() / "alias.lnk");
    fs::create_directory_symlink("Sub", scratch.path() / "subdir.lnk");
    struct Row {
        // Wildcards cover the whole name: "zel?" does not reach past the dot of zel1.ans, and
        // "zel1.ans?" wants one more character. "README.*" also finds Readme, which has no
        // extension. A name starting with a dot stays hidden even when asked for exactly.
        const char* pattern;
        bool found;
    } rows[] = {
        {"zel1.ans", true},     {"ZEL1.ASC", true},     {"zel1.*", true},
        {"ZEL?.AN?", true},     {"*.ANS", true},        {"*", true},
        {"*.*", true},          {"README.*", true},     {"readme", true},
        {"RO.TXT", true},       {"ALIAS.LNK", true},    {"SUB/inner.txt", true},
        {"sub/*.TXT", true},    {"news.dir", false},    {"NEWS.*", false},
        {"Sub", false},         {"subdir.lnk", false},  {".hidden.ans", false},
        {"*hidden*", false},    {"zel1.an", false},     {"zel1.ans?", false},
        {"zel?", false},        {"*.xyz", false},       {"NODIR/*.TXT", false},
        {"", false},            {"SUB/", false},        {"zel1.ans/x", false},
        {"Notes", true},        {"Sub/Inner.TXT", true},  {"ZEL1.ANS", true},
    };
    for (const Row& row : rows) EXPECT_EQ(files.FindFirst(row.pattern), row.found) << row.pattern;
    // An absolute pattern works too, again whatever the case of its last parts.
    EXPECT_TRUE(files.FindFirst(At("SUB/INNER.TXT")));
    // Nine characters take in the NUL at the end; the name must be refused, not cut back to the
    // existing ZEL1.ANS.
    EXPECT_FALSE(files.FindFirst(std::string("ZEL1.ANS\0", 9)));
}

}  // namespace
}  // namespace zel
