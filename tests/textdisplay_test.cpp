// Prompts and screen files driven in-process: the caller's keys from the recording link, the
// sysop's from the scripted keyboard, screen files as real files in the scratch directory.
// Covers the case-blind key set, the 12-byte pieces, the cut-short by a listed key, the file
// choice by colour, the missing-file report and FEXIST's idea of a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doorlayer/doorinit.h"
#include "doorlayer/link.h"
#include "doorlayer/textdisplay.h"
#include "tests/doorlayer_fixture.h"

namespace zel {
namespace {

using test::CallerOptions;
using test::TestDoor;

const std::string kNotFound = "\r\n\r\nData file not found.\r\n\r\n";

// A caller with an hour left, on port 1.
const CallerOptions kHourLeft{.minutes = "60"};

// The purges of the caller's output since the start.
int Purges(TestDoor& d) { return static_cast<int>(std::ranges::count(d.Ops(), "purgeOut")); }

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
        TestDoor d(kHourLeft);
        d.Line().CallerTypes(c.callerTypes);
        if (c.functionKeyFirst) d.tp.keyboard.PressExtended(59);
        EXPECT_EQ(HotKeyPrompt(*d.door, "Read on? ", "YyNn"), c.answer);
        EXPECT_EQ(d.TakeSent(), "Read on? ");  // nothing is echoed, nothing beeps
        EXPECT_TRUE(d.Line().inbound.empty());
        EXPECT_TRUE(d.tp.keyboard.Empty());
    }
}

TEST(HotKeyPrompt, CompareIgnoringTheCaseOfTheKeySet) {
    TestDoor d(kHourLeft);
    d.Line().CallerTypes("n");
    EXPECT_EQ(HotKeyPrompt(*d.door, "?", "yn"), "N");
}

TEST(HotKeyPrompt, SendsThePromptInPiecesOfTwelve) {
    TestDoor d(kHourLeft);
    d.Line().CallerTypes("c");
    HotKeyPrompt(*d.door, Bytes(30), "Cc");
    const std::string prompt = Bytes(30);
    EXPECT_EQ(d.Sends(), (std::vector<std::string>{prompt.substr(0, 12), prompt.substr(12, 12),
                                                   prompt.substr(24)}));
}

TEST(HotKeyPrompt, KeysTypedDuringThePromptAnswerItAfterwards) {
    TestDoor d(kHourLeft);
    d.Line().CallerTypes("yq");
    EXPECT_EQ(HotKeyPrompt(*d.door, Bytes(40), "Yy"), "Y");
    EXPECT_EQ(d.TakeSent(), Bytes(40));  // all of the prompt goes out before a key is taken
    EXPECT_EQ(d.Line().inbound.size(), 1u);
}

TEST(HotKeyPrompt, AnEmptyKeySetReturnsOnceThePromptIsSent) {
    TestDoor d(kHourLeft);
    d.Line().CallerTypes("y");
    EXPECT_EQ(HotKeyPrompt(*d.door, "Press nothing", ""), "");
    EXPECT_EQ(d.TakeSent(), "Press nothing");
    EXPECT_EQ(d.Line().inbound.size(), 1u);  // the caller's key stays for the next reader
}

// --- Screen files ---

// Twelve-byte pieces and then the rest, for a file of `length` bytes.
std::vector<std::size_t> PiecesOf(std::size_t length) {
    std::vector<std::size_t> pieces(length / 12, 12);
    if (length % 12 != 0) pieces.push_back(length % 12);
    return pieces;
}

TEST(ShowScreenFile, SendsTheFileInPiecesOfTwelve) {
    // The file is read a block at a time: pieces fall across the blocks as they fall anywhere.
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
        {25, {12, 12, 1}}, {24, {12, 12}}, {1, {1}}, {0, {}},
        {65536, PiecesOf(65536)}, {65540, PiecesOf(65540)}, {65544, PiecesOf(65544)},
        {140000, PiecesOf(140000)}};
    for (const auto& [length, pieces] : cases) {
        SCOPED_TRACE(length);
        TestDoor d(kHourLeft);
        d.tp.scratch.Write("zel1.ANS", Bytes(length));
        EXPECT_EQ(ShowScreenFile(*d.door, "zel1", "yn"), "YN");
        std::vector<std::size_t> sizes;
        for (const auto& send : d.Sends()) sizes.push_back(send.size());
        EXPECT_EQ(sizes, pieces);
        EXPECT_EQ(Purges(d), 0);
    }
}

TEST(ShowScreenFile, SendsTheBytesAsStored) {
    TestDoor d(kHourLeft);
    const std::string stored("\x1b[2J\x1b[1;33mHello\r\n\x1a after the mark \xff\0", 37);
    d.tp.scratch.Write("zel1.ANS", stored);
    ShowScreenFile(*d.door, "zel1", "");
    EXPECT_EQ(d.TakeSent(), stored);
}

TEST(ShowScreenFile, AListedKeyStopsItAfterThePieceInProgress) {
    TestDoor d(kHourLeft);
    d.tp.scratch.Write("zel1.ANS", Bytes(60));
    d.Line().CallerTypes("n");
    EXPECT_EQ(ShowScreenFile(*d.door, "zel1", "YyNn"), "N");
    EXPECT_EQ(d.TakeSent(), Bytes(12));
    EXPECT_EQ(Purges(d), 1);
}

TEST(ShowScreenFile, AKeyNotListedIsConsumedAndTheFileGoesOn) {
    TestDoor d(kHourLeft);
    d.tp.scratch.Write("zel1.ANS", Bytes(60));
    d.Line().CallerTypes("x");
    d.tp.keyboard.Type("q");
    EXPECT_EQ(ShowScreenFile(*d.door, "zel1", "YyNn"), "YYNN");
    EXPECT_EQ(d.TakeSent(), Bytes(60));
    EXPECT_TRUE(d.Line().inbound.empty());
    EXPECT_TRUE(d.tp.keyboard.Empty());
    EXPECT_EQ(Purges(d), 0);
}

// On a line that answers from its last look, as the door's own driver does, the door asks
// neither the line, the sysop's keyboard nor the clock between two looks (once per block of
// output): a key, a lost carrier or the end of the caller's time is seen at the next look, and
// a request to end at the next piece, or after the run of pieces the driver's queue took as one.
TEST(ShowScreenFile, WhatComesDuringTheFileIsSeenWithinABlock) {
    constexpr std::size_t kArrivesAfter = 100;  // file bytes sent when it happens
    constexpr std::size_t kBlock = kLookEvery;
    struct Case {
        const char* name;
        std::function<void(TestDoor&)> happen;
        std::optional<VisitEnd> ends;  // none: the file stops and the key set answers "N"
        std::size_t seenWithin;        // file bytes sent after it happened, at most
        std::size_t queueRoom = 0;     // the driver's queue takes runs of pieces this long
        std::size_t arrivesAfter = kArrivesAfter;
    };
    const std::vector<Case> cases = {
        {"the caller's key", [](TestDoor& d) { d.Line().CallerTypes("n"); }, std::nullopt,
         kBlock + 12},
        {"the sysop's key", [](TestDoor& d) { d.tp.keyboard.Type("n"); }, std::nullopt,
         kBlock + 12},
        {"the carrier lost", [](TestDoor& d) { d.Line().carrierLost = true; },
         VisitEnd::CarrierLost, kBlock + 12},
        {"a request to end", [](TestDoor& d) { d.tp.endRequests.requested = true; },
         VisitEnd::EndRequest, 12},
        {"a request to end, pieces queued in runs",
         [](TestDoor& d) { d.tp.endRequests.requested = true; }, VisitEnd::EndRequest,
         kBlock + 12, kBlock, 2 * kBlock + kArrivesAfter},
        // The clock is read at the first piece after a look, not at every piece.
        {"the caller's time running out", [](TestDoor& d) { d.tp.clock.AdvanceSeconds(3601); },
         VisitEnd::TimeLimit, kBlock + 12},
    };
    const std::string file = Bytes(5 * kBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDoor d(kHourLeft);
        d.tp.scratch.Write("zel1.ANS", file);
        d.Line().looksAtFlush = true;
        d.Line().queueRoom = c.queueRoom;
        d.TakeSent();
        const std::size_t start = d.Line().sent.size();
        bool happened = false;
        d.Line().afterSend = [&](const std::string& sent) {
            if (happened || sent.size() - start < c.arrivesAfter) return;
            happened = true;
            c.happen(d);
        };
        if (c.ends) {
            EXPECT_THROW(ShowScreenFile(*d.door, "zel1", "YyNn"), VisitEnded);
            EXPECT_EQ(d.door->supervision.End(), *c.ends);
        } else {
            EXPECT_EQ(ShowScreenFile(*d.door, "zel1", "YyNn"), "N");
        }
        const std::string sent = d.TakeSent();
        const auto mismatch = std::ranges::mismatch(sent, file);
        const auto fileBytes = static_cast<std::size_t>(mismatch.in1 - sent.begin());
        ASSERT_TRUE(happened);
        EXPECT_LE(fileBytes, c.arrivesAfter + c.seenWithin) << "seen too late";
    }
}

// Between two looks at a quiet line the door queues a run of pieces as one where the driver's
// queue has room for it. Everything the caller, the sysop and the line see stays as it is when
// every piece goes alone: the bytes, every other operation on the line in order, the looks at
// it, the paints and what the local screen held at each, and the screen at the end. So too when
// nobody watches the local screen, and it reads the file's pieces again from the file.
TEST(ShowScreenFile, ARunOfPiecesDoesWhatItsPiecesDo) {
    struct Seen {
        std::string sent;
        std::vector<std::string> otherOps;
        int flushes = 0;
        std::vector<std::pair<std::size_t, std::string>> paints;  // bytes sent, screen rows
        std::string screen;
        bool operator==(const Seen&) const = default;
    };
    // Colour changes, block characters and line ends, as art has them; a short last piece.
    std::string file;
    for (unsigned line = 0; file.size() < 5 * kLookEvery; ++line) {
        file += "\x1b[" + std::to_string(31 + line % 7) + "m";
        for (unsigned i = 0; i < 60; ++i) file.push_back(static_cast<char>(176 + (line + i) % 48));
        file += "\r\n";
    }
    file += "end.\r\n";
    const auto screenText = [](const TextScreen& screen) {
        std::string rows;
        for (const Cell& cell : screen.Cells()) rows += {static_cast<char>(cell.ch), static_cast<char>(cell.attr)};
        return rows + std::to_string(screen.CursorRow()) + "," + std::to_string(screen.CursorCol());
    };
    const auto show = [&](std::size_t queueRoom, const std::string& keys, bool watched) {
        TestDoor d(kHourLeft);
        d.tp.console.watched = watched;
        d.tp.scratch.Write("zel1.ANS", file);
        d.Line().looksAtFlush = true;
        d.Line().queueRoom = queueRoom;
        d.TakeSent();
        d.Line().calls.clear();
        d.Line().flushes = 0;
        Seen seen;
        d.tp.console.onPaint = [&] {
            seen.paints.emplace_back(d.Line().sent.size(), screenText(d.Screen()));
        };
        bool typed = false;
        d.Line().afterSend = [&](const std::string& sent) {
            if (!typed && !keys.empty() && sent.size() > 3 * kLookEvery) {
                typed = true;
                d.Line().CallerTypes(keys);
            }
        };
        EXPECT_EQ(ShowScreenFile(*d.door, "zel1", "YyNn"), keys.empty() ? "YYNN" : "N");
        seen.sent = d.TakeSent();
        for (const auto& call : d.Line().calls) {
            if (call.op != "send") seen.otherOps.push_back(call.op + " " + call.data);
        }
        seen.flushes = d.Line().flushes;
        seen.screen = screenText(d.Screen());
        return seen;
    };
    for (const std::string keys : {"", "xn"}) {
        SCOPED_TRACE(keys.empty() ? "the whole file" : "stopped by a key");
        const Seen pieceByPiece = show(0, keys, true);
        EXPECT_EQ(pieceByPiece.sent.size() == file.size(), keys.empty());
        EXPECT_GT(pieceByPiece.paints.size(), 2u);
        for (const bool watched : {true, false}) {
            for (const std::size_t queueRoom : {std::size_t{0}, std::size_t{100}, kLookEvery,
                                                std::size_t{1} << 30}) {
                SCOPED_TRACE(std::to_string(queueRoom) + (watched ? " watched" : " unwatched"));
                EXPECT_TRUE(show(queueRoom, keys, watched) == pieceByPiece);
            }
        }
    }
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
        TestDoor d({.graphics = c.graphics, .minutes = "60"});
        for (const auto& name : c.present) d.tp.scratch.Write(name, name);
        const std::uint32_t before = d.tp.clock.ticks;
        const auto answer = ShowScreenFile(*d.door, "zel1", "Cc");
        if (c.shown.empty()) {
            EXPECT_FALSE(answer.has_value());
            EXPECT_EQ(d.TakeSent(), kNotFound);  // exactly one report
            EXPECT_EQ(d.tp.clock.ticks - before, 72u);
        } else {
            EXPECT_EQ(answer, std::optional<std::string>("CC"));
            EXPECT_EQ(d.TakeSent(), c.shown);
            EXPECT_EQ(d.tp.clock.ticks, before);  // no wait at the end of a screen file
        }
    }
}

TEST(DisplayText, AMissingFileIsReportedInScreenFileMode) {
    TestDoor d(kHourLeft);
    d.Line().CallerTypes("y");
    EXPECT_EQ(DisplayText(*d.door, "nothere.asc", kScreenFileMode, "yn"), "YN");
    EXPECT_EQ(d.TakeSent(), kNotFound);
    EXPECT_EQ(d.Line().inbound.size(), 1u);  // the pause reads no keys
}

// --- FEXIST ---

TEST(FEXIST, CountsOrdinaryFilesOnly) {
    TestDoor d(kHourLeft);
    const auto& dir = d.tp.scratch.path();
    std::filesystem::create_directory(dir / "zel2.ASC");
    d.tp.scratch.Write("locked.asc", "x");
    std::filesystem::permissions(dir / "locked.asc", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
    EXPECT_EQ(FEXIST(*d.door, "zel2.ASC"), 0);
    EXPECT_EQ(FEXIST(*d.door, "locked.asc"), 1);
    EXPECT_EQ(FEXIST(*d.door, "LOCKED.ASC"), 1);
    EXPECT_EQ(FEXIST(*d.door, "lock*.a?c"), 1);
    EXPECT_EQ(FEXIST(*d.door, "missing.asc"), 0);
}

}  // namespace
}  // namespace zel
