// The *.msg stored message byte for byte, and its directory: which names are messages, the
// bounded read, exclusive creation from the highest number up, and the attribute rewrite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/fakes.h"
#include "tests/support/process.h"
#include "zelnet/messagebase.h"
#include "zelnet/storedmessage.h"

namespace zel::net {
namespace {

using test::Printable;
using test::ScratchDir;

std::string Padded(std::string_view text, std::size_t field) {
    std::string out(text);
    out.resize(field, '\0');
    return out;
}

std::string Word(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

StoredMessage Headline() {
    StoredMessage m;
    m.from = "Zelgarth";
    m.to = "All";
    m.subject = "Zelgarth headline";
    m.dateTime = "04 Jan 27  19:37:44";
    m.origNode = 100;
    m.origNet = 1;
    m.attr = kAttrLocal;
    m.body = "\x01MSGID: 21:1/100 e2352a71\r\x01" "CHRS: CP437 2\rDOG BITES MAN\r---\r * Origin: Board A (21:1/100)\r";
    return m;
}

TEST(StoredMessage, HeaderAndBodyByteForByte) {
    const std::string expected = Padded("Zelgarth", 36) + Padded("All", 36) +
                                 Padded("Zelgarth headline", 72) + Padded("04 Jan 27  19:37:44", 20) +
                                 Word(0) + Word(0) + Word(100) + Word(0) + Word(1) + Word(0) +
                                 Word(0) + Word(0) + Word(0) + Word(0) + Word(0) + Word(0x0100) +
                                 Word(0) + Headline().body + std::string(1, '\0');
    const std::string bytes = EncodeMessage(Headline());
    ASSERT_EQ(bytes.size(), 190 + Headline().body.size() + 1);
    EXPECT_EQ(Printable(bytes), Printable(expected));

    const ParsedMessage back = ParseMessage(bytes);
    ASSERT_EQ(back.fault, ParseFault::None);
    EXPECT_EQ(back.message.from, "Zelgarth");
    EXPECT_EQ(back.message.subject, "Zelgarth headline");
    EXPECT_EQ(back.message.dateTime, "04 Jan 27  19:37:44");
    EXPECT_EQ(back.message.origNode, 100);
    EXPECT_EQ(back.message.origNet, 1);
    EXPECT_EQ(back.message.attr, kAttrLocal);
    EXPECT_EQ(back.message.body, Headline().body);
    EXPECT_EQ(EncodeMessage(back.message), bytes);
}

TEST(StoredMessage, TextsLongerThanTheirFieldKeepTheirNul) {
    StoredMessage m = Headline();
    m.from = std::string(50, 'F');
    m.subject = std::string(100, 'S');
    m.dateTime = std::string(30, '9');
    const std::string bytes = EncodeMessage(m);
    EXPECT_EQ(bytes.substr(0, 36), std::string(35, 'F') + '\0');
    EXPECT_EQ(bytes.substr(72, 72), std::string(71, 'S') + '\0');
    EXPECT_EQ(bytes.substr(144, 20), std::string(19, '9') + '\0');
    EXPECT_EQ(bytes.substr(164, 2), Word(0));
}

TEST(StoredMessage, BrokenFilesAreNotMessages) {
    const std::string whole = EncodeMessage(Headline());
    struct Case {
        std::string bytes;
        ParseFault fault;
    } cases[] = {
        {"", ParseFault::TooShort},
        {whole.substr(0, 189), ParseFault::TooShort},
        {whole.substr(0, 190), ParseFault::NoTerminator},
        {whole.substr(0, whole.size() - 1), ParseFault::NoTerminator},
        {whole.substr(0, 190) + std::string(1, '\0'), ParseFault::None},
        {whole + "trailing junk", ParseFault::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseMessage(c.bytes).fault, c.fault) << "size " << c.bytes.size();
    }
    EXPECT_EQ(ParseMessage(whole + "junk").message.body, Headline().body);
}

TEST(StoredMessage, BodyLinesAndKludges) {
    const std::string body = "\x01MSGID:  21:1/101 0000abcd\rone\r\ntwo\nthree";
    const auto lines = BodyLines(body);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "one");
    EXPECT_EQ(lines[2], "two");
    EXPECT_EQ(lines[3], "three");
    EXPECT_EQ(KludgeValue(body, "MSGID"), "21:1/101 0000abcd");
    EXPECT_EQ(KludgeValue(body, "CHRS"), std::nullopt);
    EXPECT_EQ(KludgeValue("MSGID: 1:1/1 1\r", "MSGID"), std::nullopt);  // not a kludge
}

TEST(MessageBaseNames, OnlyDigitsAndLowerCaseSuffix) {
    struct Case {
        const char* name;
        std::uint32_t number;
    } cases[] = {{"2.msg", 2},    {"123456789.msg", 123456789}, {"1.msg", 1},
                 {"2.MSG", 0},    {"02.msg", 0},                {"x.msg", 0},
                 {".msg", 0},     {"1234567890.msg", 0},        {"2.msg.tmp", 0},
                 {"-2.msg", 0}};
    for (const Case& c : cases) EXPECT_EQ(MessageNumberOf(c.name), c.number) << c.name;
}

TEST(MessageBaseFiles, NewMessagesFromTwoAboveTheHighest) {
    ScratchDir dir;
    const MessageBase base(dir.path().string());
    EXPECT_EQ(base.WriteNew("a"), 2u);  // 1.msg is never exported
    EXPECT_EQ(base.WriteNew("b"), 3u);
    dir.Write("9.msg", "tossed");
    dir.Write("1.msg", "highwater");
    EXPECT_EQ(base.WriteNew("c"), 10u);
    EXPECT_EQ(dir.Read("10.msg"), "c");
    EXPECT_EQ(dir.Read("9.msg"), "tossed");
    EXPECT_EQ(base.Numbers(), (std::vector<std::uint32_t>{1, 2, 3, 9, 10}));
    // No temporary file is left behind, and nothing but the messages is there.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1.msg", "10.msg", "2.msg", "3.msg", "9.msg"}));
}

TEST(MessageBaseFiles, ReadsAreBoundedAndAttributeRewrittenInPlace) {
    ScratchDir dir;
    const MessageBase base(dir.path().string());
    const std::uint32_t number = base.WriteNew(EncodeMessage(Headline()));
    EXPECT_EQ(base.Read(number).outcome, MessageFile::Outcome::Read);
    ASSERT_TRUE(base.SetAttribute(number, kAttrLocal | kAttrSent));
    const MessageFile file = base.Read(number);
    EXPECT_EQ(ParseMessage(file.bytes).message.attr, kAttrLocal | kAttrSent);
    EXPECT_EQ(file.bytes.size(), EncodeMessage(Headline()).size());

    dir.Write("50.msg", std::string(kLargestMessageFile + 1, 'x'));
    EXPECT_EQ(base.Read(50).outcome, MessageFile::Outcome::TooLarge);
    dir.Write("51.msg", std::string(kLargestMessageFile, 'x'));
    EXPECT_EQ(base.Read(51).outcome, MessageFile::Outcome::Read);
    EXPECT_EQ(base.Read(52).outcome, MessageFile::Outcome::Missing);
    ASSERT_EQ(::mkdir((dir.path() / "53.msg").c_str(), 0755), 0);
    EXPECT_EQ(base.Read(53).outcome, MessageFile::Outcome::NotAFile);
    dir.Write("54.msg", "short");
    EXPECT_FALSE(base.SetAttribute(54, kAttrSent));
    EXPECT_EQ(dir.Read("54.msg"), "short");
    EXPECT_FALSE(base.SetAttribute(99, kAttrSent));
}

}  // namespace
}  // namespace zel::net
