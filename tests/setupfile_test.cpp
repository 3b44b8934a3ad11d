// The installer's side of the setup files: "setup.dat" read as four whole lines, both files
// written byte for byte through the case-insensitive file system, the order of the save and its
// failures, and what the door's item reader then makes of the installer's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/setupfile.h"
#include "tests/support/fakes.h"

namespace zel {
namespace {

// Values are written raw, with no quoting or escaping, so a comma or a quote reaches the file as
// it is. An empty value still gets its line end: John, Smith, nothing and 45 give 6 + 7 + 2 + 4 =
// 19 bytes.
TEST(SetupFile, FourValuesMakeFourCrLfLinesAndNothingElse) {
    EXPECT_EQ(FormatSetupFile({"John", "Smith", "", "45"}), "John\r\nSmith\r\n\r\n45\r\n");
    EXPECT_EQ(FormatSetupFile({"John", "Smith", "", "45"}).size(), 19u);
    EXPECT_EQ(FormatSetupFile({" a, \"b\" ", "", "", ""}), " a, \"b\" \r\n\r\n\r\n\r\n");
}

// The loader trims nothing and splits at line ends alone. The rows pin what a line end is: an LF,
// together with a CR directly before it, while a CR anywhere else belongs to the value. A fourth
// line cut off by the end of the file still counts.
TEST(SetupFile, LoadReadsFourWholeLinesKeepingEveryCharacter) {
    struct Row {
        const char* name;
        std::string bytes;
        SetupValues values;
    };
    const Row rows[] = {
        {"CR LF lines", "John\r\nSmith\r\n\r\n45\r\n", {"John", "Smith", "", "45"}},
        {"lone LF lines", "John\nSmith\n\n45\n", {"John", "Smith", "", "45"}},
        {"no line end after the fourth", "John\r\nSmith\r\nx\r\n45", {"John", "Smith", "x", "45"}},
        {"blanks, commas and quotes kept", "  John \r\nSmith, Jr\r\n\"q\"\r\n 45 \r\n",
         {"  John ", "Smith, Jr", "\"q\"", " 45 "}},
        {"a CR inside a line kept", "Jo\rhn\r\nS\r\nR\r\n60\r\n", {"Jo\rhn", "S", "R", "60"}},
        {"lines past the fourth ignored", "a\r\nb\r\nc\r\nd\r\ne\r\nf", {"a", "b", "c", "d"}},
        {"CP437 bytes kept", "J\x94rg\r\n\xB0\r\n\r\n60\r\n", {"J\x94rg", "\xB0", "", "60"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScratchDir dir;
        dir.Write("setup.dat", row.bytes);
        LinuxFileSystem files(dir.path().string());
        EXPECT_EQ(LoadSetupFile(files), row.values);
    }
}

// The two spellings are different names to Linux itself, so this passes only because the lookup
// ignores case.
TEST(SetupFile, LoadFindsTheFileWhateverTheCaseOfItsName) {
    test::ScratchDir dir;
    dir.Write("SETUP.DAT", "a\r\nb\r\nc\r\nd\r\n");
    LinuxFileSystem files(dir.path().string());
    EXPECT_EQ(LoadSetupFile(files), (SetupValues{"a", "b", "c", "d"}));
}

// A short file is an error, not a set of empty values. In "John\r\nSmith\r\n\r\n" the empty third
// line counts, but nothing follows its line end, so the fourth line is past the end. A missing
// file has its own code, which lets a caller tell the two cases apart.
TEST(SetupFile, LoadFailuresNameTheFailureAndTheFile) {
    struct Row {
        const char* name;
        const char* bytes;  // nullptr: no file
        int code;
    };
    const Row rows[] = {
        {"missing", nullptr, ErrorCode::fileNotFound},
        {"empty", "", ErrorCode::inputPastEnd},
        {"three lines", "John\r\nSmith\r\n\r\n", ErrorCode::inputPastEnd},
        {"three lines, no last line end", "John\r\nSmith\r\nx", ErrorCode::inputPastEnd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScratchDir dir;
        if (row.bytes != nullptr) dir.Write("setup.dat", row.bytes);
        LinuxFileSystem files(dir.path().string());
        try {
            LoadSetupFile(files);
            FAIL() << "loaded";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code, row.code);
            EXPECT_EQ(error.name, "setup.dat");
            EXPECT_EQ(std::string(error.what()).find(ErrorCodeText(row.code)), 0u) << error.what();
        }
    }
}

// The file system with every byte read counted.
class CountingFiles final : public FileSystem {
public:
    explicit CountingFiles(FileSystem& inner) : inner(inner) {}
    std::size_t read = 0;

    std::string ReadAll(std::string_view name, Sharing sharing) override {
        std::string bytes = inner.ReadAll(name, sharing);
        read += bytes.size();
        return bytes;
    }
    // The reader gets a reference to this object's counter, so several readers add to one total
    // that remains after they are gone. This object must outlive the readers it hands out.
    std::unique_ptr<FileReader> OpenRead(std::string_view name, Sharing sharing) override {
        return std::make_unique<Counted>(inner.OpenRead(name, sharing), read);
    }
    void AppendLine(std::string_view name, std::string_view line) override { inner.AppendLine(name, line); }
    void Replace(std::string_view name, std::string_view bytes) override { inner.Replace(name, bytes); }
    bool FindFirst(std::string_view pattern) override { return inner.FindFirst(pattern); }

private:
    struct Counted final : FileReader {
        Counted(std::unique_ptr<FileReader> reader, std::size_t& read) : reader(std::move(reader)), read(read) {}
        std::size_t Read(char* buffer, std::size_t size) override {
            // Counts what the inner reader delivered, not what was asked for, so a large buffer
            // filled only in part adds just the bytes it got.
            const std::size_t got = reader->Read(buffer, size);
            read += got;
            return got;
        }
        std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
            const std::size_t got = reader->ReadAt(offset, buffer, size);
            read += got;
            return got;
        }
        std::unique_ptr<FileReader> reader;
        std::size_t& read;
    };
    FileSystem& inner;
};

TEST(SetupFile, LoadReadsNoMoreThanFourLinesCanHold) {
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool loads;
    };
    // Four such lines with their line ends make 4 * 32769 = 131076 bytes, so the read limit must
    // leave room for four values of this length.
    const std::string longest(32767, 'x');
    const Row rows[] = {
        {"a sparse file of 2 GB",
         [](const std::filesystem::path& path) {
             // The unnamed stream creates the file and closes it at the end of the statement,
             // leaving an empty file to extend. The added part reads as zero bytes, with no line
             // end among them. The 2 is widened first because 2 << 30 does not fit a 32-bit int.
             std::ofstream{path};
             std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
         },
         false},
        {"a megabyte without a line end",
         [](const std::filesystem::path& path) { std::ofstream{path} << std::string(1 << 20, 'a'); },
         false},
        {"four lines of the longest text",
         [&](const std::filesystem::path& path) {
             std::ofstream{path} << longest + "\r\n" + longest + "\r\n" + longest + "\r\n" + longest + "\r\n";
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScratchDir dir;
        row.make(dir.path() / "setup.dat");
        LinuxFileSystem real(dir.path().string());
        CountingFiles files(real);
        if (row.loads) {
            // The time limit is the fourth line, so finding it whole shows that the three long
            // lines before it were passed correctly.
            EXPECT_EQ(LoadSetupFile(files).timeLimit, longest);
        } else {
            try {
                LoadSetupFile(files);
                FAIL() << "loaded";
            } catch (const FileError& error) {
                EXPECT_EQ(error.code, ErrorCode::inputPastEnd);
            }
        }
        // Checked for the failing rows too: the loader has to give up with inputPastEnd at the
        // limit and not search 2 GB for a line end.
        EXPECT_LE(files.read, kSetupReadLimit);
    }
}

// The spelling on disk wins: old names keep their case and get new contents, with no second file
// beside them. In an empty folder the names come out in capitals, as the saver spells them. The
// expected lists are in byte order, where Z sorts before s.
TEST(SetupFile, SaveWritesBothFilesKeepingTheNamesAlreadyOnDisk) {
    test::ScratchDir dir;
    dir.Write("setup.dat", "old\r\nold\r\nold\r\nold\r\n");
    dir.Write("Zelgarth.cfg", "old\r\n");
    LinuxFileSystem files(dir.path().string());
    SaveSetupFiles(files, {"John", "Smith", "", "45"});
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Zelgarth.cfg", "setup.dat"}));
    EXPECT_EQ(dir.Read("Zelgarth.cfg"), "John\r\nSmith\r\n\r\n45\r\n");
    EXPECT_EQ(dir.Read("setup.dat"), "John\r\nSmith\r\n\r\n45\r\n");

    test::ScratchDir fresh;
    LinuxFileSystem freshFiles(fresh.path().string());
    SaveSetupFiles(freshFiles, {"John", "Smith", "", "45"});
    EXPECT_EQ(fresh.Names(), (std::vector<std::string>{"SETUP.DAT", "ZELGARTH.CFG"}));
}

TEST(SetupFile, SaveWritesTheConfigurationFirstAndNamesTheFileThatFailed) {
    test::ScratchDir dir;
    // A directory under this name makes the second write fail while the first can still succeed.
    std::filesystem::create_directory(dir.path() / "SETUP.DAT");
    LinuxFileSystem files(dir.path().string());
    try {
        SaveSetupFiles(files, {"John", "Smith", "", "45"});
        FAIL() << "saved";
    } catch (const FileError& error) {
        EXPECT_EQ(error.name, "SETUP.DAT");
        EXPECT_EQ(std::string(error.what()), ErrorCodeText(error.code) + ": SETUP.DAT");
    }
    // The file already written stays as written, and no temporary file is left behind.
    EXPECT_EQ(dir.Read("ZELGARTH.CFG"), "John\r\nSmith\r\n\r\n45\r\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"SETUP.DAT", "ZELGARTH.CFG"}));
}

TEST(SetupFile, AnUneditedSaveWritesBackTheFourLinesAsRead) {
    test::ScratchDir dir;
    dir.Write("setup.dat", "John\nSmith, Jr\n\" r \"\n 45\nextra\r\n");
    LinuxFileSystem files(dir.path().string());
    // The load is an argument, so it is finished before the save starts to overwrite the same
    // file. Only the line structure changes: lone LFs become CR LF and the fifth line is dropped,
    // while the blank before 45 stays.
    SaveSetupFiles(files, LoadSetupFile(files));
    EXPECT_EQ(dir.Read("setup.dat"), "John\r\nSmith, Jr\r\n\" r \"\r\n 45\r\n");
    EXPECT_EQ(dir.Read("ZELGARTH.CFG"), "John\r\nSmith, Jr\r\n\" r \"\r\n 45\r\n");
}

// The installer writes whole lines, but the door also ends items at commas. "Smith, Jr" therefore
// becomes two items, what follows moves down one place, and R lands in the time limit while 45 is
// left unread.
TEST(SetupFile, WhatTheDoorReadsFromTheInstallersFile) {
    struct Row {
        const char* name;
        SetupValues saved;
        SetupValues doorReads;
    };
    const Row rows[] = {
        {"plain values", {"John", "Smith", "", "45"}, {"John", "Smith", "", "45"}},
        {"a leading blank on the time limit", {"John", "Smith", "", " 45"},
         {"John", "Smith", "", "45"}},
        {"a comma shifts the items", {"John", "Smith, Jr", "R", "45"},
         {"John", "Smith", "Jr", "R"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScratchDir dir;
        LinuxFileSystem files(dir.path().string());
        SaveSetupFiles(files, row.saved);
        EXPECT_EQ(ParseConfigItems(files.ReadAll("Zelgarth.cfg", Sharing::DenyWrite),
                                   "Zelgarth.cfg"),
                  row.doorReads);
    }
}

// Outside quotes a comma or a line end closes an item, and the blanks around it are dropped;
// inside quotes everything up to the closing quote is kept. The blank and comma after a closing
// quote go with that item, so the quoted row yields c next and not an empty item.
TEST(SetupFile, TheDoorsItemReader) {
    struct Row {
        const char* name;
        std::string bytes;
        SetupValues items;
    };
    const Row rows[] = {
        {"one item a line", "a\r\nb\r\n\r\n45\r\n", {"a", "b", "", "45"}},
        {"blanks at both ends dropped", "  a  \r\n b\r\n   \r\n 45 \r\n", {"a", "b", "", "45"}},
        {"commas end items", "a,b, c ,d\r\n", {"a", "b", "c", "d"}},
        {"quoted items keep commas and blanks", "\" a, b \" , c\r\n\"\"\r\n45",
         {" a, b ", "c", "", "45"}},
        {"a quote left open runs to the end of the file", "a\r\nb\r\nc\r\n\"4,5\r\n",
         {"a", "b", "c", "4,5\r\n"}},
        {"lone LF line ends", "a\nb\n\n45\n", {"a", "b", "", "45"}},
        {"the last item ends at the end of the file", "a\r\nb\r\nc\r\n45", {"a", "b", "c", "45"}},
        {"items past the fourth not read", "a,b,c,d,e\r\n\"f", {"a", "b", "c", "d"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ParseConfigItems(row.bytes, "Zelgarth.cfg"), row.items);
    }
    // Each of these runs out before a fourth item. After "a,b,c," the remaining blanks do not make
    // an empty item, because no line end closes them, and the open quote in the last one swallows
    // all the text as a single item.
    for (const char* bytes : {"", "a\r\nb\r\nc\r\n", "a,b,c,   ", "\"a,b,c,d"}) {
        SCOPED_TRACE(bytes);
        try {
            ParseConfigItems(bytes, "Zelgarth.cfg");
            FAIL() << "read four items";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code, ErrorCode::inputPastEnd);
            EXPECT_EQ(error.name, "Zelgarth.cfg");
        }
    }
}

}  // namespace
}  // namespace zel
