// Many nodes on one data file, with the real door: eight processes in local mode, each on its
// own pseudo-terminal in one directory, each adding 25 headlines while the others read. The
// sysop's screens are read back through a terminal emulator. Also a node that holds the file
// from outside: the code 70 message, the C prompt, and the headline stored once after C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/localnode.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) {
        ++count;
    }
    return count;
}

// The last row of the text window (rows 1 to 24) that holds more than blanks.
std::string LastTextLine(const std::string& screen) {
    std::vector<std::string> rows;
    std::size_t pos = 0;
    for (int row = 0; row < 24 && pos < screen.size(); ++row) {
        const std::size_t end = screen.find('\n', pos);
        rows.push_back(screen.substr(pos, end - pos));
        pos = end == std::string::npos ? screen.size() : end + 1;
    }
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::size_t text = row->find_first_not_of(' ');
        if (text != std::string::npos) return row->substr(text);
    }
    return "";
}

const char* const kMenu = "Add your own Headline.";
const char* const kEntry = "press ENTER/RETURN";
const char* const kConfirm = "Is this correct?";
const char* const kRetry = "Press {C} to {C}continue";

// Drives one node through its visit: Y, then `count` headlines, then N. A C prompt means that
// another node holds the file: press C.
void AddHeadlines(LocalNode& node, int nodeNumber, int count, std::string& failure) {
    auto fail = [&](const std::string& what) {
        failure = "node " + std::to_string(nodeNumber) + ": " + what + "\n" + node.Screen();
    };
    // Answers the C prompt whenever it is the last thing on the screen, which is where the door
    // waits for it; once the door has gone on, more text follows it. The screen can lag behind a
    // C already typed, so a second C may go out: it lands at a prompt that ignores it (the next
    // C prompt, the menu or the confirmation), never in the line input, which a screen of its
    // own precedes.
    auto lastPress = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto until = [&](const std::function<bool(const std::string&)>& done) {
        return node.WaitFor([&](const std::string& s) {
            const auto now = std::chrono::steady_clock::now();
            const bool waitsForC = LastTextLine(s).rfind(kRetry, 0) == 0;
            if (waitsForC && now - lastPress > std::chrono::milliseconds(200)) {
                node.Type("C");
                lastPress = now;
            }
            return done(s);
        });
    };
    if (!node.WaitForText("to Read Headlines")) return fail("no first prompt");
    node.Type("Y");
    for (int i = 0; i < count; ++i) {
        if (!until([](const std::string& s) { return s.find(kMenu) != std::string::npos && s.find(kConfirm) == std::string::npos; })) {
            return fail("no menu before headline " + std::to_string(i));
        }
        node.Type("A");
        if (!until([](const std::string& s) { return s.find(kEntry) != std::string::npos && s.find(kMenu) == std::string::npos; })) {
            return fail("no entry screen");
        }
        node.Type("Node " + std::to_string(nodeNumber) + " says headline " + std::to_string(i) + "\r");
        if (!until([](const std::string& s) { return s.find(kConfirm) != std::string::npos; })) {
            return fail("no confirmation");
        }
        node.Type("Y");
    }
    if (!until([](const std::string& s) { return s.find(kMenu) != std::string::npos && s.find(kConfirm) == std::string::npos; })) {
        return fail("no last menu");
    }
    node.Type("N");
}

TEST(MultiNode, EightNodesAddTwentyFiveHeadlinesEachWhileOthersRead) {
    ScratchDir dir;
    CopyDemo(dir);
    const std::string before = dir.Read("ZELGART.DAT");
    constexpr int kNodes = 8, kEach = 25;

    std::vector<std::unique_ptr<LocalNode>> nodes;
    for (int i = 0; i < kNodes; ++i) nodes.push_back(std::make_unique<LocalNode>(dir));
    std::vector<std::string> failures(kNodes);
    std::vector<std::thread> drivers;
    for (int i = 0; i < kNodes; ++i) {
        drivers.emplace_back([&, i] { AddHeadlines(*nodes[i], i, kEach, failures[i]); });
    }
    for (auto& driver : drivers) driver.join();
    for (int i = 0; i < kNodes; ++i) {
        EXPECT_EQ(failures[i], "");
        EXPECT_EQ(nodes[i]->Wait(), 0) << "node " << i;
    }

    const std::string after = dir.Read("ZELGART.DAT");
    ASSERT_EQ(after.compare(0, before.size(), before), 0) << "the old lines were changed";
    std::multiset<std::string> added;
    std::istringstream lines(after.substr(before.size()));
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty()) << "a line without its CR";
        ASSERT_EQ(line.back(), '\r') << "a line without CR LF: " << line;
        line.pop_back();
        added.insert(line);
    }
    ASSERT_EQ(added.size(), static_cast<std::size_t>(kNodes * kEach));
    for (int node = 0; node < kNodes; ++node) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(added.count("Node " + std::to_string(node) + " says headline " + std::to_string(i)), 1u);
        }
    }
    EXPECT_EQ(after.back(), '\n');
}

TEST(MultiNode, FileHeldFromOutsideIsRetriedAfterCAndStoredOnce) {
    ScratchDir dir;
    CopyDemo(dir);
    const std::string before = dir.Read("ZELGART.DAT");
    LocalNode node(dir);
    ASSERT_TRUE(node.WaitForText("to Read Headlines"));
    node.Type("Y");
    ASSERT_TRUE(node.WaitForText(kMenu));
    node.Type("A");
    ASSERT_TRUE(node.WaitForText(kEntry));
    node.Type("Held file headline\r");
    ASSERT_TRUE(node.WaitForText(kConfirm));

    // Another node reads the file now and holds it (a shared lock, as a reader takes).
    const int holder = open((dir.path() / "ZELGART.DAT").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    struct flock lock{};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);

    node.Type("Y");
    ASSERT_TRUE(node.WaitForText("Error 70. NetWork seems to be backing up. Lets try again.."));
    ASSERT_TRUE(node.WaitForText(kRetry));
    node.Type("C");  // still held: the message and the prompt come again
    ASSERT_TRUE(node.WaitFor([](const std::string& s) { return Count(s, kRetry) == 2; }));
    EXPECT_EQ(dir.Read("ZELGART.DAT"), before);

    lock.l_type = F_UNLCK;
    fcntl(holder, F_OFD_SETLK, &lock);
    close(holder);
    node.Type("C");
    ASSERT_TRUE(node.WaitFor([](const std::string& s) { return s.find(kMenu) != std::string::npos && s.find(kRetry) == std::string::npos; }));
    node.Type("N");
    EXPECT_EQ(node.Wait(), 0);
    EXPECT_EQ(dir.Read("ZELGART.DAT"), before + "Held file headline\r\n");
}

}  // namespace
}  // namespace zel::test
