// Prompts and screen files driven in-process: the caller's keys from the recording link, the
// sysop's from the scripted keyboard, screen files as real files in the scratch directory.
// Covers the case-blind key set, the 12-byte pieces, the cut-short by a listed key, the file
// choice by colour, the missing-file report and FEXIST's idea of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doorlayer/doorinit.h"
#include "doorlayer/textdisplay.h"
#include "tests/support/fakes.h"

namespace zel {
namespace {

using test::RecordingLink;

const std::string kNotFound = "\r\n\r\nData file not found.\r\n\r\n";

// A door for a caller on port 1, with colour ("1") or without ("0").
class Display {
public:
    explicit Display(const std::string& graphics = "1") {
        CallerInfo caller;
        caller.userName = "Ann Caller";
        caller.baudText = "2400 Baud";
        caller.comPort = "1";
        caller.graphics = graphics;
        caller.timeLeft = "60";
        DoorInit(door, BuildDoorText(DoorColor::ForGraphics(graphics), caller),
                 StartUpDoorConfig(), 0, 0, 0);
        link().TakeSent();
        firstCall = link().calls.size();
    }

    RecordingLink& link() { return *tp.links.link; }
    std::string Sent() { return link().TakeSent(); }
    // The texts sent since the set-up, one per send.
    std::vector<std::string> Sends() const {
        std::vector<std::string> sends;
        for (std::size_t i = firstCall; i < tp.links.link->calls.size(); ++i) {
            if (tp.links.link->calls[i].op == "send") sends.push_back(tp.links.link->calls[i].data);
        }
        return sends;
    }
    int Purges() const {
        int purges = 0;
        for (const auto& call : tp.links.link->calls) purges += call.op == "purgeOut";
        return purges;
    }

    test::TestPlatform tp;
    Door door{tp.platform};
    std::size_t firstCall = 0;
};

std::string Bytes(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
    return bytes;
}

// --- Prompts ---

struct PromptCase {
    const char* name;
    std::string callerTypes;
    bool functionKeyFirst;
    std::string answer;
};

TEST(HotKeyPrompt, AnswersWithTheUpperCaseKeyAndDropsTheRest) {
    const std::vector<PromptCase> cases = {
        {"y", "y", false, "Y"},
        {"Y", "Y", false, "Y"},
        {"n after x, digits and Enter", "x19\rn", false, "N"},
        {"n after a local function key", "n", true, "N"},
        {"a flood of other bytes", std::string(5000, 'x') + "N", false, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Display d;
        d.link().CallerTypes(c.callerTypes);
        if (c.functionKeyFirst) d.tp.keyboard.PressExtended(59);
        EXPECT_EQ(HotKeyPrompt(d.door, "Read on? ", "YyNn"), c.answer);
        EXPECT_EQ(d.Sent(), "Read on? ");  // nothing is echoed, nothing beeps
        EXPECT_TRUE(d.link().inbound.empty());
        EXPECT_TRUE(d.tp.keyboard.Empty());
    }
}

TEST(HotKeyPrompt, CompareIgnoringTheCaseOfTheKeySet) {
    Display d;
    d.link().CallerTypes("n");
    EXPECT_EQ(HotKeyPrompt(d.door, "?", "yn"), "N");
}

TEST(HotKeyPrompt, SendsThePromptInPiecesOfTwelve) {
    Display d;
    d.link().CallerTypes("c");
    HotKeyPrompt(d.door, Bytes(30), "Cc");
    const std::string prompt = Bytes(30);
    EXPECT_EQ(d.Sends(), (std::vector<std::string>{prompt.substr(0, 12), prompt.substr(12, 12),
                                                   prompt.substr(24)}));
}

TEST(HotKeyPrompt, KeysTypedDuringThePromptAnswerItAfterwards) {
    Display d;
    d.link().CallerTypes("yq");
    EXPECT_EQ(HotKeyPrompt(d.door, Bytes(40), "Yy"), "Y");
    EXPECT_EQ(d.Sent(), Bytes(40));  // all of the prompt goes out before a key is taken
    EXPECT_EQ(d.link().inbound.size(), 1u);
}

TEST(HotKeyPrompt, AnEmptyKeySetReturnsOnceThePromptIsSent) {
    Display d;
    d.link().CallerTypes("y");
    EXPECT_EQ(HotKeyPrompt(d.door, "Press nothing", ""), "");
    EXPECT_EQ(d.Sent(), "Press nothing");
    EXPECT_EQ(d.link().inbound.size(), 1u);  // the caller's key stays for the next reader
}

// --- Screen files ---

TEST(ShowScreenFile, SendsTheFileInPiecesOfTwelve) {
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
        {25, {12, 12, 1}}, {24, {12, 12}}, {1, {1}}, {0, {}}};
    for (const auto& [length, pieces] : cases) {
        SCOPED_TRACE(length);
        Display d;
        d.tp.scratch.Write("zel1.ANS", Bytes(length));
        EXPECT_EQ(ShowScreenFile(d.door, "zel1", "yn"), "YN");
        std::vector<std::size_t> sizes;
        for (const auto& send : d.Sends()) sizes.push_back(send.size());
        EXPECT_EQ(sizes, pieces);
        EXPECT_EQ(d.Purges(), 0);
    }
}

TEST(ShowScreenFile, SendsTheBytesAsStored) {
    Display d;
    const std::string stored("\x1b[2J\x1b[1;33mHello\r\n\x1a after the mark \xff\0", 37);
    d.tp.scratch.Write("zel1.ANS", stored);
    ShowScreenFile(d.door, "zel1", "");
    EXPECT_EQ(d.Sent(), stored);
}

TEST(ShowScreenFile, AListedKeyStopsItAfterThePieceInProgress) {
    Display d;
    d.tp.scratch.Write("zel1.ANS", Bytes(60));
    d.link().CallerTypes("n");
    EXPECT_EQ(ShowScreenFile(d.door, "zel1", "YyNn"), "N");
    EXPECT_EQ(d.Sent(), Bytes(12));
    EXPECT_EQ(d.Purges(), 1);
}

TEST(ShowScreenFile, AKeyNotListedIsConsumedAndTheFileGoesOn) {
    Display d;
    d.tp.scratch.Write("zel1.ANS", Bytes(60));
    d.link().CallerTypes("x");
    d.tp.keyboard.Type("q");
    EXPECT_EQ(ShowScreenFile(d.door, "zel1", "YyNn"), "YYNN");
    EXPECT_EQ(d.Sent(), Bytes(60));
    EXPECT_TRUE(d.link().inbound.empty());
    EXPECT_TRUE(d.tp.keyboard.Empty());
    EXPECT_EQ(d.Purges(), 0);
}

struct ChoiceCase {
    const char* name;
    std::string graphics;
    std::vector<std::string> present;  // file names written, content = their name
    std::string shown;                 // "" when the report is expected
};

TEST(ShowScreenFile, PicksTheFileByTheCallersColour) {
    const std::vector<ChoiceCase> cases = {
        {"colour, both present", "1", {"zel1.ANS", "zel1.ASC"}, "zel1.ANS"},
        {"colour, no ANSI file", "1", {"zel1.ASC"}, "zel1.ASC"},
        {"no colour, both present", "0", {"zel1.ANS", "zel1.ASC"}, "zel1.ASC"},
        {"no colour, only the ANSI file", "0", {"zel1.ANS"}, ""},
        {"colour, neither", "1", {}, ""},
        {"names on disk in another case", "1", {"ZEL1.ans"}, "ZEL1.ans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Display d(c.graphics);
        for (const auto& name : c.present) d.tp.scratch.Write(name, name);
        const std::uint32_t before = d.tp.clock.ticks;
        const auto answer = ShowScreenFile(d.door, "zel1", "Cc");
        if (c.shown.empty()) {
            EXPECT_FALSE(answer.has_value());
            EXPECT_EQ(d.Sent(), kNotFound);  // exactly one report
            EXPECT_EQ(d.tp.clock.ticks - before, 72u);
        } else {
            EXPECT_EQ(answer, std::optional<std::string>("CC"));
            EXPECT_EQ(d.Sent(), c.shown);
            EXPECT_EQ(d.tp.clock.ticks, before);  // no wait at the end of a screen file
        }
    }
}

TEST(DisplayText, AMissingFileIsReportedInScreenFileMode) {
    Display d;
    d.link().CallerTypes("y");
    EXPECT_EQ(DisplayText(d.door, "nothere.asc", kScreenFileMode, "yn"), "YN");
    EXPECT_EQ(d.Sent(), kNotFound);
    EXPECT_EQ(d.link().inbound.size(), 1u);  // the pause reads no keys
}

// --- FEXIST ---

TEST(FEXIST, CountsOrdinaryFilesOnly) {
    Display d;
    const auto& dir = d.tp.scratch.path();
    std::filesystem::create_directory(dir / "zel2.ASC");
    d.tp.scratch.Write("locked.asc", "x");
    std::filesystem::permissions(dir / "locked.asc", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
    EXPECT_EQ(FEXIST(d.door, "zel2.ASC"), 0);
    EXPECT_EQ(FEXIST(d.door, "locked.asc"), 1);
    EXPECT_EQ(FEXIST(d.door, "LOCKED.ASC"), 1);
    EXPECT_EQ(FEXIST(d.door, "lock*.a?c"), 1);
    EXPECT_EQ(FEXIST(d.door, "missing.asc"), 0);
}

}  // namespace
}  // namespace zel
