// The drop-file readers on files laid out as BBS packages write them (every field checked),
// the per-line rules of each kind, truncated files and numbers out of range, line ends, the
// recognition of the kind by path, and the load through the real file system.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "door/dropfile.h"
#include "platform/linux/files.h"
#include "tests/support/fakes.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;
using Fields = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// userName, baudText, comPort, graphics, timeLeft.
Fields FieldsOf(const CallerInfo& caller) {
    // The order must match the expected rows, since all five fields are strings and a swap would
    // still compile. As a tuple they compare in one EXPECT_EQ.
    return {caller.userName, caller.baudText, caller.comPort, caller.graphics, caller.timeLeft};
}

// Each line gets an end, the last one too. A test that wants the last line unterminated cuts the
// two bytes of "\r\n" off afterwards.
std::string Join(const Lines& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// The lines come in by value, so changing one leaves the shared fixture as it was for the next
// row.
Lines WithLine(Lines lines, int number, const std::string& value) {
    lines.at(static_cast<std::size_t>(number - 1)) = value;
    return lines;
}

// For reads that should succeed: a DropFileError is not caught here, so it fails the calling test.
// The kind is handed over directly, and the path serves the messages.
CallerInfo Read(DropFileKind kind, const Lines& lines) {
    return ReadDropFile(kind, Join(lines), "/BBS/TEST").caller;
}

// The one-line report of a read that fails, with its code; empty when the read succeeds.
std::pair<int, std::string> FailureOf(DropFileKind kind, std::string_view bytes,
                                      const std::string& path = "/BBS/TEST") {
    // Only DropFileError is turned into a result. An exception of another type leaves this
    // function and fails the test, so a reader cannot pass by throwing something else.
    try {
        ReadDropFile(kind, bytes, path);
    } catch (const DropFileError& error) {
        return {error.code, error.what()};
    }
    // Code 0 stands for a read that succeeded, which lets tests check success and failure through
    // the same pair.
    return {0, ""};
}

// The 52-line DOOR.SYS.
const Lines kDoorSys = {
    "COM1:", "2400", "8", "1", "19200", "Y", "N", "Y", "Y", "JOHN O'BRIEN-SMITH",
    "Springfield, IL", "217 555-1212", "217 555-1213", "SECRET", "30", "12", "12/18/93", "2700",
    "45", "GR", "23", "N", "1,2,3,4,5,6,7", "7", "12/31/99", "14", "Z", "0", "3", "0", "9999",
    "01/01/70", "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "THE SYSOP", "JOHNNY", "00:05", "Y", "N", "Y",
    "7", "0", "12/18/93", "19:42", "19:30", "32768", "0", "13", "129", "Likes doors", "0", "0"};

// DORINFO1.DEF with its thirteenth line, the FOSSIL flag.
const Lines kDorInfo = {"THE ZELGARTH BBS", "JOHN", "SYSOP", "COM2", "2400 BAUD,N,8,1", " 0",
                        "MARY ANN", "ST.CLAIR", "SPRINGFIELD, IL", "1", "30", "45", "-1"};

// The 31-line INFO.BBS as its BBS leaves it, of which nine are read.
const Lines kInfoBbs = {"JOHN O'BRIEN-SMITH", "2400", "1", "30", "FALSE", "12/18/93", "45",
                        "TRUE", "SPRINGFIELD, IL", "extra"};

// CALLINFO.BBS, 31 lines.
const Lines kCallInfo = {
    "JOHN O'BRIEN-SMITH", "4", "SPRINGFIELD, IL", "30", "45", "COLOR", "SECRET", "14", "0",
    "19:42", "12/18/93", "60", "Z", "0", "3", "0", "9999", "217 555-1212", "01/01/70", "N",
    "1", "Y", "23", "0", "12/31/99", "7", "1", "REMOTE", "COM1", "2400", "8N1"};

// SFDOORS.DAT, 21 lines.
const Lines kSfDoors = {"14", "MARY ANN ST.CLAIR", "SECRET", "MARY", "2400", "2", "45", "70980",
                        "C:\\SF\\", "TRUE", "30", "0", "3", "60", "0", "0", "FALSE", "FALSE",
                        "TRUE", "0", "38400"};

// CHAIN.TXT, 32 lines.
const Lines kChainTxt = {
    "14", "MARY", "Mary Ann St.Clair", "", "33", "F", "1500.00", "12/18/93", "80", "25", "30",
    "0", "0", "1", "1", "2712.00", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "19931218.LOG",
    "2400", "2", "THE ZELGARTH BBS", "THE SYSOP", "70980", "120", "0", "0", "0", "0", "8N1",
    "2400", "1"};

// DOOR32.SYS as a host writes it for a telnet caller on socket 7 of node 3.
const Lines kDoor32 = {"2", "7", "115200", "THE ZELGARTH BBS", "14", "MARY ANN ST.CLAIR",
                       "MARY", "50", "45", "1", "3"};

// The PCBOARD.SYS record, 128 bytes, set field by field.
class PcBoardRecord {
public:
    // Offsets count from 0 and each field is written at its full width, blanks included, because
    // the record has no separators: a field one byte short would leave the following byte as it
    // was.
    PcBoardRecord() {
        Put(0, "-1");           // display
        Put(2, " 0");           // printer
        Put(4, "-1");           // page bell
        Put(6, "-1");           // caller alarm
        Put(8, " ");            // sysop flag
        Put(9, "-1");           // error corrected
        Put(11, "Y");           // graphics
        Put(12, "A");           // node chat
        Put(13, "38400");       // port speed
        Put(18, "2400 ");       // connect speed
        // Fields holding a zero byte need the explicit length. Passed as a plain literal, the text
        // would end at the first zero and the high byte would stay a blank.
        Put(23, std::string("\x0e\x00", 2));  // user record
        Put(25, "JOHN           ");
        Put(40, "SECRET      ");
        // Two-byte numbers are stored low byte first: 0xb0 is 176 and 0x04 counts 4 * 256 = 1024,
        // together 1200.
        Put(52, std::string("\xb0\x04", 2));  // logged on at minute 1200
        Put(54, std::string("\x0f\x00", 2));
        Put(56, "19:42");
        Put(61, std::string("\x3c\x00", 2));
        Put(63, std::string("\x00\x04", 2));
        Put(65, std::string("\x00", 1));
        Put(66, std::string(5, '\x01'));
        Put(71, std::string(5, '\x01'));
        Put(76, std::string(2, '\x00'));
        Put(78, std::string(2, '\x00'));
        Put(80, "    ");
        Put(84, "JOHN O'BRIEN-SMITH       ");
        // Low byte 0x2d and high byte 0 make 45, the minutes that the tests expect back as the
        // text "45".
        Put(109, std::string("\x2d\x00", 2));  // minutes left
        Put(111, "\x01");       // node
        Put(112, "00:05");
        Put(117, "-1");
        Put(119, " 0");
        Put(121, std::string(4, '\x00'));
        // Offset 125 is what the failure messages call position 126, because they count from 1.
        Put(125, "1");          // com port
        Put(126, std::string(2, '\x00'));
    }
    // Overwrites as many bytes as the field has, so the record keeps its 128 bytes as long as the
    // field ends inside it. Returning the record lets a test build one, change a field and take
    // its bytes in a single expression.
    PcBoardRecord& Put(std::size_t offset, std::string_view field) {
        bytes.replace(offset, field.size(), field);
        return *this;
    }
    // The blanks are in place before the constructor body runs, although the member is declared
    // after it, so Put has a full record to overwrite and bytes it does not set are blanks.
    std::string bytes = std::string(128, ' ');
};

TEST(DropFileReaders, ReadEveryFieldOfFilesAsBbsesWriteThem) {
    const struct {
        const char* name;
        DropFileKind kind;
        std::string bytes;
        Fields expected;
    } rows[] = {
        {"DOOR.SYS", DropFileKind::DoorSys, Join(kDoorSys),
         {"JOHN O'BRIEN-SMITH", "2400 Baud", "1", "1", "45"}},
        {"DORINFO1.DEF", DropFileKind::DorInfo, Join(kDorInfo),
         {"MARY ANN ST.CLAIR", "2400 BAUD,N,8,1", "2", "1", "45"}},
        {"INFO.BBS", DropFileKind::InfoBbs, Join(kInfoBbs),
         {"JOHN O'BRIEN-SMITH", "2400", "1", "1", "45"}},
        {"CALLINFO.BBS", DropFileKind::CallInf, Join(kCallInfo),
         {"JOHN O'BRIEN-SMITH", "2400 Baud", "1", "1", "45"}},
        {"SFDOORS.DAT", DropFileKind::SfDat, Join(kSfDoors),
         {"MARY ANN ST.CLAIR", "2400 Baud", "2", "1", "45"}},
        {"CHAIN.TXT", DropFileKind::ChainTxt, Join(kChainTxt),
         {"Mary Ann St.Clair", "2400", "2", "1", " 45"}},
        {"PCBOARD.SYS", DropFileKind::PcBoard, PcBoardRecord().bytes,
         {"JOHN O'BRIEN-SMITH", "2400", "1", "1", "45"}},
        {"DOOR32.SYS", DropFileKind::Door32, Join(kDoor32),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"}},
    };
    // Each row is read three times: as written, with the lone line ends, and with a byte 0x1a
    // behind it. All three must give the same five fields.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FieldsOf(ReadDropFile(row.kind, row.bytes, row.name).caller), row.expected);
        // Files edited on Linux end their lines in a lone LF; a DOS end-of-file mark may follow.
        std::string linuxStyle = row.bytes;
        // PCBOARD.SYS is a fixed binary record in which the place of a byte is its meaning.
        // Removing one would shift the fields behind it, so its second read uses the unchanged
        // bytes.
        if (row.kind != DropFileKind::PcBoard) {
            // Each pass erases the carriage return of the first pair found and leaves its line
            // feed, so that pair is not found again and the loop ends when none is left.
            for (std::size_t at; (at = linuxStyle.find("\r\n")) != std::string::npos;) {
                linuxStyle.erase(at, 1);
            }
        }
        EXPECT_EQ(FieldsOf(ReadDropFile(row.kind, linuxStyle, row.name).caller), row.expected);
        // For PCBOARD.SYS this makes a record of 129 bytes, which shows that a longer record is
        // accepted.
        EXPECT_EQ(FieldsOf(ReadDropFile(row.kind, row.bytes + "\x1a", row.name).caller), row.expected);
    }
}

TEST(DropFileReaders, LineValuesKeepTheirBlanks) {
    const CallerInfo caller = Read(DropFileKind::DoorSys, WithLine(kDoorSys, 10, "  JOHN  "));
    EXPECT_EQ(caller.userName, "  JOHN  ");
    EXPECT_EQ(Read(DropFileKind::DorInfo, WithLine(kDorInfo, 5, "9600 BAUD ")).baudText,
              "9600 BAUD ");
}

// One line of a fixture replaced, one field looked at.
struct LineRule {
    const char* name;
    DropFileKind kind;
    // A pointer, so the table does not copy whole fixtures; WithLine makes the copy when the row
    // runs.
    const Lines* fixture;
    int line;
    std::string value;
    // A pointer to the member to compare, which lets one loop check different fields. The caller's
    // other four fields are not looked at in that row.
    std::string CallerInfo::*field;
    std::string expected;
};

// The DORINFO graphics rows follow a text comparison with "0": what sorts above it becomes "1",
// the rest is kept as written. "00" is longer than "0" and byte 0xb0 sorts above it, so both give
// "1"; "-1" and " 1" start with a character below "0" and stay. For CALLINFO only the exact word
// "MONO" turns colour off, so "mono" still gives "1".
TEST(DropFileReaders, PerLineRulesOfEachKind) {
    using D = DropFileKind;
    auto graphics = &CallerInfo::graphics;
    auto port = &CallerInfo::comPort;
    auto baud = &CallerInfo::baudText;
    auto time = &CallerInfo::timeLeft;
    // Halves round to the even number: speed code 2.5 becomes 2, hence 1200 Baud, and 3.5 becomes
    // 4, hence 2400. CHAIN.TXT seconds round first and are then divided by 60 with the rest
    // dropped: 1799 gives 29, but 1799.5 becomes 1800 and gives 30. A result of zero or more
    // carries a leading blank, and a negative one has its minus sign there. An unlisted speed code
    // such as 5 comes back as the bare number.
    const LineRule rows[] = {
        {"DorInfo graphics 0", D::DorInfo, &kDorInfo, 10, "0", graphics, "0"},
        {"DorInfo graphics 2 (AVATAR)", D::DorInfo, &kDorInfo, 10, "2", graphics, "1"},
        {"DorInfo graphics empty", D::DorInfo, &kDorInfo, 10, "", graphics, ""},
        {"DorInfo graphics 00", D::DorInfo, &kDorInfo, 10, "00", graphics, "1"},
        {"DorInfo graphics -1 kept", D::DorInfo, &kDorInfo, 10, "-1", graphics, "-1"},
        {"DorInfo graphics blank-1 kept", D::DorInfo, &kDorInfo, 10, " 1", graphics, " 1"},
        {"DorInfo high byte above 0", D::DorInfo, &kDorInfo, 10, "\xb0", graphics, "1"},
        {"DorInfo COM0 is local", D::DorInfo, &kDorInfo, 4, "COM0", port, "0"},
        {"DorInfo time kept as written", D::DorInfo, &kDorInfo, 12, " 45", time, " 45"},
        {"DoorSys COM0: is local", D::DoorSys, &kDoorSys, 1, "COM0:", port, "0"},
        {"DoorSys COM2", D::DoorSys, &kDoorSys, 1, "COM2", port, "2"},
        {"DoorSys NG", D::DoorSys, &kDoorSys, 20, "NG", graphics, ""},
        {"DoorSys 7E", D::DoorSys, &kDoorSys, 20, "7E", graphics, ""},
        {"DoorSys gr in lower case", D::DoorSys, &kDoorSys, 20, "gr", graphics, ""},
        {"DoorSys GR with a blank", D::DoorSys, &kDoorSys, 20, "GR ", graphics, ""},
        {"DoorSys baud", D::DoorSys, &kDoorSys, 2, "38400", baud, "38400 Baud"},
        {"InfoBbs local", D::InfoBbs, &kInfoBbs, 5, "TRUE", port, "0"},
        {"InfoBbs local in lower case", D::InfoBbs, &kInfoBbs, 5, "true", port, "1"},
        {"InfoBbs no colour", D::InfoBbs, &kInfoBbs, 8, "FALSE", graphics, ""},
        {"CallInf code 1", D::CallInf, &kCallInfo, 2, "1", baud, "300 Baud"},
        {"CallInf code 2", D::CallInf, &kCallInfo, 2, "2", baud, "1200 Baud"},
        {"CallInf code 3", D::CallInf, &kCallInfo, 2, "3", baud, "9600 Baud"},
        {"CallInf code 4", D::CallInf, &kCallInfo, 2, "4", baud, "2400 Baud"},
        {"CallInf code 5", D::CallInf, &kCallInfo, 2, "5", baud, "5"},
        {"CallInf code 2.5 to even", D::CallInf, &kCallInfo, 2, "2.5", baud, "1200 Baud"},
        {"CallInf code 3.5 to even", D::CallInf, &kCallInfo, 2, "3.5", baud, "2400 Baud"},
        {"CallInf code with a blank", D::CallInf, &kCallInfo, 2, " 3", baud, "9600 Baud"},
        {"CallInf code empty", D::CallInf, &kCallInfo, 2, "", baud, "0"},
        {"CallInf MONO", D::CallInf, &kCallInfo, 6, "MONO", graphics, ""},
        {"CallInf mono in lower case", D::CallInf, &kCallInfo, 6, "mono", graphics, "1"},
        {"CallInf LOCAL", D::CallInf, &kCallInfo, 28, "LOCAL", port, "0"},
        {"CallInf port", D::CallInf, &kCallInfo, 29, "COM3", port, "3"},
        {"SfDat no colour", D::SfDat, &kSfDoors, 10, "FALSE", graphics, ""},
        {"SfDat baud", D::SfDat, &kSfDoors, 5, "14400", baud, "14400 Baud"},
        {"ChainTxt 1799 s", D::ChainTxt, &kChainTxt, 16, "1799", time, " 29"},
        {"ChainTxt 59 s", D::ChainTxt, &kChainTxt, 16, "59", time, " 0"},
        {"ChainTxt 600 s", D::ChainTxt, &kChainTxt, 16, "600", time, " 10"},
        {"ChainTxt 1799.5 s to even", D::ChainTxt, &kChainTxt, 16, "1799.5", time, " 30"},
        {"ChainTxt -59 s truncates to 0", D::ChainTxt, &kChainTxt, 16, "-59", time, " 0"},
        {"ChainTxt -61 s", D::ChainTxt, &kChainTxt, 16, "-61", time, "-1"},
        {"ChainTxt most seconds: the most minutes", D::ChainTxt, &kChainTxt, 16, "2147483647", time,
         " 32767"},
        {"ChainTxt graphics kept", D::ChainTxt, &kChainTxt, 14, "0", graphics, "0"},
    };
    for (const LineRule& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from the whole fixture with one line changed, so rows do not
        // affect each other and their order does not matter.
        const CallerInfo caller = Read(row.kind, WithLine(*row.fixture, row.line, row.value));
        EXPECT_EQ(caller.*row.field, row.expected);
    }
}

TEST(DropFileReaders, PcBoardRecordFields) {
    // Minutes are a signed 16-bit number, low byte first: 0x2c and 0x01 make 44 + 256 = 300, and
    // 0xff twice makes -1. Text fields lose their trailing blanks only, so "1 2  " becomes "1 2"
    // and " JO" keeps its leading blank.
    const struct {
        const char* name;
        // Counted from 0, as in PcBoardRecord, while the failure messages count positions from 1.
        std::size_t offset;
        std::string bytes;
        std::string CallerInfo::*field;
        std::string expected;
    } rows[] = {
        {"45 minutes", 109, std::string("\x2d\x00", 2), &CallerInfo::timeLeft, "45"},
        {"255 minutes", 109, std::string("\xff\x00", 2), &CallerInfo::timeLeft, "255"},
        {"high byte counts", 109, std::string("\x2c\x01", 2), &CallerInfo::timeLeft, "300"},
        {"signed 16 bits", 109, std::string("\xff\xff", 2), &CallerInfo::timeLeft, "-1"},
        {"no colour", 11, "N", &CallerInfo::graphics, ""},
        {"7-bit", 11, "7", &CallerInfo::graphics, ""},
        {"five-digit speed", 18, "38400", &CallerInfo::baudText, "38400"},
        {"speed blanks inside kept", 18, "1 2  ", &CallerInfo::baudText, "1 2"},
        {"blank speed", 18, "     ", &CallerInfo::baudText, ""},
        {"name leading blank kept", 84, " JO                      ", &CallerInfo::userName, " JO"},
        {"full-width name", 84, std::string(25, 'X'), &CallerInfo::userName, std::string(25, 'X')},
        {"local port", 125, "0", &CallerInfo::comPort, "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The changed record is a temporary that lives until the end of this statement, long
        // enough for the read; the caller taken from the result is an object of its own.
        const CallerInfo caller = ReadDropFile(
            DropFileKind::PcBoard, PcBoardRecord().Put(row.offset, row.bytes).bytes, "PCBOARD.SYS")
                                      .caller;
        EXPECT_EQ(caller.*row.field, row.expected);
    }
    // Only the first 127 bytes are needed; the 128th may be missing.
    const std::string needed = PcBoardRecord().bytes.substr(0, 127);
    EXPECT_EQ(ReadDropFile(DropFileKind::PcBoard, needed, "P").caller.comPort, "1");
}

TEST(DropFileReaders, TruncatedFilesNameTheMissingLine) {
    const struct {
        DropFileKind kind;
        const Lines* fixture;
        // The highest line the reader of this kind asks for, not the length of the fixture:
        // DOOR.SYS has 52 lines here but the first 20 are enough. A reader that starts using a
        // later line needs its number changed here.
        int lastLineRead;
    } rows[] = {
        {DropFileKind::DorInfo, &kDorInfo, 12}, {DropFileKind::DoorSys, &kDoorSys, 20},
        {DropFileKind::InfoBbs, &kInfoBbs, 9},  {DropFileKind::CallInf, &kCallInfo, 29},
        {DropFileKind::SfDat, &kSfDoors, 11},   {DropFileKind::ChainTxt, &kChainTxt, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(KindName(row.kind));
        const Lines whole(row.fixture->begin(), row.fixture->begin() + row.lastLineRead);
        // Exactly the lines read, the last one even without its line end, is enough.
        std::string exact = Join(whole);
        // Cuts the final "\r\n", two bytes, so that the last needed line ends with the file.
        exact.resize(exact.size() - 2);
        EXPECT_EQ(FailureOf(row.kind, exact).first, 0);

        // Without its last needed line the read must fail, and the message must name exactly that
        // line.
        const Lines shorter(whole.begin(), whole.end() - 1);
        const auto [code, message] = FailureOf(row.kind, Join(shorter));
        EXPECT_EQ(code, ErrorCode::inputPastEnd);
        EXPECT_EQ(message, "Drop file /BBS/TEST (" + KindName(row.kind) + " kind): line " +
                               std::to_string(row.lastLineRead) + " missing");
        // A DOS end-of-file mark ends the text even where lines would follow.
        EXPECT_EQ(FailureOf(row.kind, Join(shorter) + "\x1a" + Join(whole)).first,
                  ErrorCode::inputPastEnd);
        EXPECT_EQ(FailureOf(row.kind, "").second.substr(message.find("line")), "line 1 missing");
    }
    // Here two needed lines, 19 and 20, are gone. The message names the first of them, so the
    // reader stops at the first gap.
    EXPECT_EQ(FailureOf(DropFileKind::DoorSys, Join(Lines(kDoorSys.begin(), kDoorSys.begin() + 18)),
                        "/BBS/DOOR.SYS")
                  .second,
              "Drop file /BBS/DOOR.SYS (DOOR.SYS kind): line 19 missing");

    // With 126 bytes the port at offset 125 is still there, yet the read must fail: the length is
    // checked as a whole, not field by field.
    const auto [code, message] =
        FailureOf(DropFileKind::PcBoard, PcBoardRecord().bytes.substr(0, 126), "/PCB/PCBOARD.SYS");
    EXPECT_EQ(code, ErrorCode::inputPastEnd);
    EXPECT_EQ(message,
              "Drop file /PCB/PCBOARD.SYS (PCBOARD.SYS kind): record shorter than 127 bytes");
}

TEST(DropFileReaders, NumbersOutOfRangeAreOverflow) {
    // The speed code must fit a signed 16-bit number after rounding: 32767.5 rounds to 32768, one
    // too many. Seconds may go up to 2147483647, which the per-line table reads successfully, and
    // one more fails. The run of 400 digits is more than even a double can hold and must end in
    // the same error.
    const struct {
        const char* name;
        DropFileKind kind;
        Lines lines;
        std::string expected;
    } rows[] = {
        {"speed code 38400", DropFileKind::CallInf, WithLine(kCallInfo, 2, "38400"),
         "Drop file /BBS/TEST (CALLINFO kind): line 2 holds a number out of range"},
        {"speed code 32767.5 rounds out", DropFileKind::CallInf, WithLine(kCallInfo, 2, "32767.5"),
         "Drop file /BBS/TEST (CALLINFO kind): line 2 holds a number out of range"},
        {"seconds past 32 bits", DropFileKind::ChainTxt, WithLine(kChainTxt, 16, "2147483648"),
         "Drop file /BBS/TEST (CHAIN.TXT kind): line 16 holds a number out of range"},
        {"a long run of digits", DropFileKind::ChainTxt,
         WithLine(kChainTxt, 16, "-" + std::string(400, '9')),
         "Drop file /BBS/TEST (CHAIN.TXT kind): line 16 holds a number out of range"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The code and the whole message are compared as one pair. int{} gives the expected pair
        // the same type as the one FailureOf returns.
        EXPECT_EQ(FailureOf(row.kind, Join(row.lines)),
                  std::make_pair(int{ErrorCode::overflow}, row.expected));
    }
}

// What decides the caller's line must be a port and a speed; anything else is a broken file,
// as a short one is, and never port 0 (which a wrap from 65536 used to give).
TEST(DropFileReaders, ThePortAndTheSpeedAreChecked) {
    using D = DropFileKind;
    const struct {
        const char* name;
        DropFileKind kind;
        // Whole file contents instead of lines, because the PCBOARD.SYS rows have no lines and
        // share this table with the text kinds.
        std::string bytes;
        std::string expected;  // the failure's text after the kind; empty when it reads
    } rows[] = {
        {"DorInfo empty port line", D::DorInfo, Join(WithLine(kDorInfo, 4, "")),
         "line 4 names no port from 0 to 255"},
        {"DoorSys short port line", D::DoorSys, Join(WithLine(kDoorSys, 1, "COM")),
         "line 1 names no port from 0 to 255"},
        {"DoorSys port letter", D::DoorSys, Join(WithLine(kDoorSys, 1, "COMX:")),
         "line 1 names no port from 0 to 255"},
        {"InfoBbs port 65536", D::InfoBbs, Join(WithLine(kInfoBbs, 3, "65536")),
         "line 3 names no port from 0 to 255"},
        {"InfoBbs port 65536, local flag or not", D::InfoBbs,
         Join(WithLine(WithLine(kInfoBbs, 3, "65536"), 5, "TRUE")), "line 3 names no port from 0 to 255"},
        {"InfoBbs port -1", D::InfoBbs, Join(WithLine(kInfoBbs, 3, "-1")),
         "line 3 names no port from 0 to 255"},
        {"SfDat port 256", D::SfDat, Join(WithLine(kSfDoors, 6, "256")),
         "line 6 names no port from 0 to 255"},
        {"ChainTxt port as a name", D::ChainTxt, Join(WithLine(kChainTxt, 21, "COM2")),
         "line 21 names no port from 0 to 255"},
        {"ChainTxt port of many digits", D::ChainTxt,
         Join(WithLine(kChainTxt, 21, std::string(30, '9'))), "line 21 names no port from 0 to 255"},
        {"CallInf port letter", D::CallInf, Join(WithLine(kCallInfo, 29, "COMA")),
         "line 29 names no port from 0 to 255"},
        {"CallInf negative speed code", D::CallInf, Join(WithLine(kCallInfo, 2, "-3")),
         "line 2 holds no speed"},
        {"DoorSys negative speed", D::DoorSys, Join(WithLine(kDoorSys, 2, "-2400")),
         "line 2 holds no speed"},
        {"DorInfo binary speed", D::DorInfo, Join(WithLine(kDorInfo, 5, "\x01\x9c")),
         "line 5 holds no speed"},
        {"ChainTxt speed past 32 bits", D::ChainTxt, Join(WithLine(kChainTxt, 20, "4294967296")),
         "line 20 holds no speed"},
        {"PcBoard port byte a letter", D::PcBoard, PcBoardRecord().Put(125, "X").bytes,
         "the port byte (position 126) is no digit"},
        {"PcBoard port byte a control", D::PcBoard, PcBoardRecord().Put(125, "\x04").bytes,
         "the port byte (position 126) is no digit"},
        {"PcBoard binary speed", D::PcBoard, PcBoardRecord().Put(18, "\xfe\x01\x02\x03\x04").bytes,
         "the speed (positions 19 to 23) holds no speed"},
        // What reads.
        {"InfoBbs port with blanks", D::InfoBbs, Join(WithLine(kInfoBbs, 3, " 2 ")), ""},
        {"SfDat port 255", D::SfDat, Join(WithLine(kSfDoors, 6, "255")), ""},
        {"DoorSys speed 0", D::DoorSys, Join(WithLine(kDoorSys, 2, "0")), ""},
        {"DorInfo speed as a word", D::DorInfo, Join(WithLine(kDorInfo, 5, "Local")), ""},
        {"ChainTxt blank speed", D::ChainTxt, Join(WithLine(kChainTxt, 20, "")), ""},
        {"PcBoard speed Local", D::PcBoard, PcBoardRecord().Put(18, "Local").bytes, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [code, message] = FailureOf(row.kind, row.bytes);
        // A row without expected text must read. The message is printed if it does not, since it
        // then tells what the reader objected to.
        if (row.expected.empty()) {
            EXPECT_EQ(code, 0) << message;
            continue;
        }
        // A bad port and a bad speed share one code with numbers out of range, so only the text
        // tells them apart.
        EXPECT_EQ(code, ErrorCode::overflow);
        EXPECT_EQ(message, "Drop file /BBS/TEST (" + KindName(row.kind) + " kind): " + row.expected);
    }
}

// Well past what a 32-bit count of seconds holds, minutes used to wrap and end the visit at
// once; they are kept at the most the clock counts, and nothing below it changes.
TEST(DropFileReaders, MinutesBeyondTheClockAreClamped) {
    using D = DropFileKind;
    // The limits are those of a signed 16-bit number, -32768 to 32767, and both are kept
    // unchanged. CHAIN.TXT is limited after the division: 2000000 seconds are 33333 minutes and
    // become " 32767", while -2000000 give -33333 and become "-32768". A leading blank survives
    // the limit, as " 40000" shows. For DOOR32.SYS, 2147483647 counts as seconds and is still far
    // above the limit after division by 60.
    const struct {
        const char* name;
        DropFileKind kind;
        Lines lines;
        std::string expected;
    } rows[] = {
        {"DorInfo huge", D::DorInfo, WithLine(kDorInfo, 12, "999999999"), "32767"},
        {"DorInfo past 32 bits", D::DorInfo, WithLine(kDorInfo, 12, "4294967296"), "32767"},
        {"DorInfo most kept", D::DorInfo, WithLine(kDorInfo, 12, "32767"), "32767"},
        {"DorInfo one more", D::DorInfo, WithLine(kDorInfo, 12, "32768"), "32767"},
        {"DorInfo blank before", D::DorInfo, WithLine(kDorInfo, 12, " 40000"), " 32767"},
        {"DorInfo negative kept", D::DorInfo, WithLine(kDorInfo, 12, "-5"), "-5"},
        {"DorInfo least kept", D::DorInfo, WithLine(kDorInfo, 12, "-32768"), "-32768"},
        {"DorInfo hugely negative is no time", D::DorInfo, WithLine(kDorInfo, 12, "-4294967295"),
         "-32768"},
        {"ChainTxt seconds below the least minutes", D::ChainTxt, WithLine(kChainTxt, 16, "-2000000"),
         "-32768"},
        {"DoorSys huge", D::DoorSys, WithLine(kDoorSys, 19, "100000"), "32767"},
        {"InfoBbs many digits", D::InfoBbs, WithLine(kInfoBbs, 7, std::string(50, '9')), "32767"},
        {"CallInf huge", D::CallInf, WithLine(kCallInfo, 5, "65536"), "32767"},
        {"SfDat huge", D::SfDat, WithLine(kSfDoors, 7, "70000"), "32767"},
        {"ChainTxt seconds past the most minutes", D::ChainTxt, WithLine(kChainTxt, 16, "2000000"),
         " 32767"},
        {"Door32 minutes past the most", D::Door32, WithLine(kDoor32, 9, "2147483647"), "32767"},
    };
    for (const auto& row : rows) {
        // Read lets a failure through, so each row also shows that the number is accepted and
        // limited instead of reported as an error.
        EXPECT_EQ(Read(row.kind, row.lines).timeLeft, row.expected) << row.name;
    }
}

// DOOR32.SYS as hosts really write it: line ends, blanks, the alias, wrong minutes, the
// handle of a caller on standard input and output, and no node line.
TEST(DropFileReaders, Door32AsHostsWriteIt) {
    const struct {
        const char* name;
        std::string bytes;
        Fields expected;
        DropFileLine::Comm comm;
        int handle;
        int node;
    } rows[] = {
        {"telnet on socket 7, node 3", Join(kDoor32), {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"},
         DropFileLine::Comm::Telnet, 7, 3},
        {"LF line ends", Join(kDoor32, "\n"), {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"},
         DropFileLine::Comm::Telnet, 7, 3},
        {"blanks around the numbers", Join(WithLine(WithLine(WithLine(kDoor32, 1, " 2 "), 2, "7 "), 9, " 45")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"}, DropFileLine::Comm::Telnet, 7, 3},
        {"no real name: the alias", Join(WithLine(kDoor32, 6, "")), {"MARY", "115200 Baud", "1", "1", "45"},
         DropFileLine::Comm::Telnet, 7, 3},
        {"a blank real name: the alias", Join(WithLine(kDoor32, 6, "  ")),
         {"MARY", "115200 Baud", "1", "1", "45"}, DropFileLine::Comm::Telnet, 7, 3},
        {"stdio, comm 0 and handle -1", Join(WithLine(WithLine(kDoor32, 1, "0"), 2, "-1")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "0", "1", "45"}, DropFileLine::Comm::Local, -1, 3},
        {"stdio, comm 0 and handle 0", Join(WithLine(WithLine(kDoor32, 1, "0"), 2, "0")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "0", "1", "45"}, DropFileLine::Comm::Local, 0, 3},
        {"serial", Join(WithLine(kDoor32, 1, "1")), {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"},
         DropFileLine::Comm::Serial, 7, 3},
        {"a fixed 546 minutes", Join(WithLine(kDoor32, 9, "546")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "546"}, DropFileLine::Comm::Telnet, 7, 3},
        {"a day of minutes is still minutes", Join(WithLine(kDoor32, 9, "1440")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "1440"}, DropFileLine::Comm::Telnet, 7, 3},
        {"more than a day: seconds", Join(WithLine(kDoor32, 9, "2700")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"}, DropFileLine::Comm::Telnet, 7, 3},
        {"WWIV writes seconds, even below a day", Join(WithLine(WithLine(kDoor32, 4, "WWIV 5.9.0"), 9, "480")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "8"}, DropFileLine::Comm::Telnet, 7, 3},
        {"WWIV in any case, alone", Join(WithLine(WithLine(kDoor32, 4, " wwiv"), 9, "2700")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"}, DropFileLine::Comm::Telnet, 7, 3},
        {"a BBS whose name only begins so writes minutes", Join(WithLine(WithLine(kDoor32, 4, "WWIVNET HUB"), 9, "480")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "480"}, DropFileLine::Comm::Telnet, 7, 3},
        {"no time left", Join(WithLine(kDoor32, 9, "-1")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "-1"}, DropFileLine::Comm::Telnet, 7, 3},
        {"plain text", Join(WithLine(kDoor32, 10, "0")), {"MARY ANN ST.CLAIR", "115200 Baud", "1", "", "45"},
         DropFileLine::Comm::Telnet, 7, 3},
        {"AVATAR is colour", Join(WithLine(kDoor32, 10, "2")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"}, DropFileLine::Comm::Telnet, 7, 3},
        {"no node line", Join(Lines(kDoor32.begin(), kDoor32.begin() + 10)),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"}, DropFileLine::Comm::Telnet, 7, 0},
        {"a node that is none", Join(WithLine(kDoor32, 11, "NODE")),
         {"MARY ANN ST.CLAIR", "115200 Baud", "1", "1", "45"}, DropFileLine::Comm::Telnet, 7, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DropFileContents contents = ReadDropFile(DropFileKind::Door32, row.bytes, "/BBS/DOOR32.SYS");
        EXPECT_EQ(FieldsOf(contents.caller), row.expected);
        EXPECT_EQ(contents.line.comm, row.comm);
        EXPECT_EQ(contents.line.handle, row.handle);
        EXPECT_EQ(contents.line.node, row.node);
    }

    const struct {
        int line;
        std::string value;
        std::string problem;
    } broken[] = {
        {1, "3", "line 1 holds no connection type (0, 1 or 2)"},
        {1, "", "line 1 holds no connection type (0, 1 or 2)"},
        {2, "socket", "line 2 holds no handle"},
        {2, "-2", "line 2 holds no handle"},
        {3, "-1", "line 3 holds no speed"},
        {3, "fast", "line 3 holds no speed"},
        {9, "lots", "line 9 holds no time left"},
        {9, "99999999999", "line 9 holds no time left"},
    };
    for (const auto& row : broken) {
        EXPECT_EQ(FailureOf(DropFileKind::Door32, Join(WithLine(kDoor32, row.line, row.value))),
                  std::make_pair(int{ErrorCode::overflow},
                                 "Drop file /BBS/TEST (DOOR32.SYS kind): " + row.problem))
            << row.value;
    }
    EXPECT_EQ(FailureOf(DropFileKind::Door32, Join(Lines(kDoor32.begin(), kDoor32.begin() + 9))),
              std::make_pair(int{ErrorCode::inputPastEnd},
                             std::string("Drop file /BBS/TEST (DOOR32.SYS kind): line 10 missing")));
}

TEST(RecogniseKind, TheLastMatchingTestOfTheTableDecides) {
    using D = DropFileKind;
    // The order of the tests matters where a path fits several: "/BBS/PCBOARD/DOOR.SYS" is PcBoard
    // because that test comes after the one for DOOR.SYS, and DOOR32.SYS wins over both. SfDat
    // needs "SF" and "DAT" somewhere in the path, in either order, so "/SFBBS/DOOR.SYS" stays
    // DoorSys. INFO.BBS must end the path, but DOOR32.SYS may have more text behind it.
    const struct {
        const char* path;
        DropFileKind expected;
    } rows[] = {
        {"/BBS/NODE1/DORINFO1.DEF", D::DorInfo},
        {"DORINFO", D::DorInfo},
        {"/BBS/NODE1/DOOR.SYS", D::DoorSys},
        {"/BBS/INFO.BBS", D::InfoBbs},
        {"/BBS/INFO.BBS.BAK", D::Unrecognised},
        {"NFO.BBS", D::Unrecognised},
        {"CALLINFO.BBS", D::CallInf},
        {"/BBS/CALLINF", D::CallInf},
        {"SFDOORS.DAT", D::SfDat},
        {"/SF/NODE.DAT", D::SfDat},
        {"/DATA.DAT/SF", D::SfDat},
        {"/SFBBS/DOOR.SYS", D::DoorSys},
        {"/BBS/CHAIN.TXT", D::ChainTxt},
        {"/DORINFO/CHAIN.TXT", D::ChainTxt},
        {"/PCB/PCBOARD.SYS", D::PcBoard},
        {"/BBS/PCBOARD/DOOR.SYS", D::PcBoard},
        {"/BBS/DOOR32.SYS", D::Door32},
        {"/PCBOARD/DOOR32.SYS", D::Door32},
        {"/BBS/DOOR32.SYS.BAK", D::Door32},
        {"/bbs/door.sys", D::Unrecognised},  // the tests are made on the upper-cased path
        {"", D::Unrecognised},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(RecogniseKind(row.path), row.expected);
    }
}

// The real file system, with ReadAll failing with a given code when asked to.
class FailingReads final : public FileSystem {
public:
    // Keeps a reference, so the real file system must outlive this object.
    explicit FailingReads(FileSystem& real) : real(real) {}
    // 0 passes reads on to the real files. Another value is the code that the following ReadAll
    // calls throw, until a test sets it back.
    int readFailure = 0;
    std::string ReadAll(std::string_view name, Sharing sharing) override {
        if (readFailure != 0) {
            // Thrown before the sharing mode is noted, so lastSharing tells only of reads that
            // were passed on.
            throw FileError(readFailure, std::string(name), ErrorCodeText(readFailure));
        }
        lastSharing = sharing;
        return real.ReadAll(name, sharing);
    }
    // This and the remaining calls go straight through whatever readFailure says, so a file can
    // still be found while reading it fails.
    std::unique_ptr<FileReader> OpenRead(std::string_view name, Sharing sharing) override {
        return real.OpenRead(name, sharing);
    }
    void AppendLine(std::string_view name, std::string_view line) override {
        real.AppendLine(name, line);
    }
    void Replace(std::string_view name, std::string_view bytes) override {
        real.Replace(name, bytes);
    }
    bool FindFirst(std::string_view pattern) override { return real.FindFirst(pattern); }
    // Starts with a value other than the expected DenyNone, so a test that finds DenyNone knows
    // ReadAll was called with it.
    Sharing lastSharing = Sharing::Compatibility;

private:
    FileSystem& real;
};

class LoadDropFileTest : public ::testing::Test {
protected:
    void WriteFile(const std::string& relative, std::string_view bytes) {
        const auto path = scratch.path() / relative;
        // A name such as "bbs/node1/door.sys" needs its directories first. Directories that
        // already exist are no error, so two files can go into one.
        std::filesystem::create_directories(path.parent_path());
        scratch.Write(relative, bytes);
    }
    // Changes the whole path, the scratch directory's own name included, so finding the file
    // depends on matching each part without regard to case.
    std::string Upper(const std::string& relative) const {
        std::string path = (scratch.path() / relative).string();
        // Only the letters a to z move, by the 32 that separate the cases in ASCII; digits, dots
        // and slashes stay.
        for (char& ch : path) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
        return path;
    }
    // The order of these three members matters: each is built from the one before it, and they are
    // destroyed in reverse, so the files outlast the objects that refer to them.
    test::ScratchDir scratch;
    LinuxFileSystem real{scratch.path().string()};
    FailingReads files{real};
};

TEST_F(LoadDropFileTest, FindsALowerCaseFileByItsUpperCasedPath) {
    WriteFile("bbs/node1/door.sys", Join(kDoorSys));
    // No spelling is passed along, so only the upper-cased path can lead to the lower-case file on
    // disk.
    const LoadResult result = LoadDropFile(files, Upper("bbs/node1/door.sys"));
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.kind, DropFileKind::DoorSys);
    EXPECT_EQ(FieldsOf(result.caller), Fields("JOHN O'BRIEN-SMITH", "2400 Baud", "1", "1", "45"));
    // Shows that the load opens the file without denying it to other programs, such as a host that
    // still has it open.
    EXPECT_EQ(files.lastSharing, Sharing::DenyNone);
}

// Two spellings of one name side by side: the host's own is the file read when it exists;
// when it does not, the upper-cased path is resolved as before. Either way the messages and the
// kind go by the upper-cased path.
TEST_F(LoadDropFileTest, TheHostsOwnSpellingIsReadWhenAFileHasIt) {
    WriteFile("bbs/DOOR.SYS", Join(WithLine(kDoorSys, 10, "UPPER CALLER")));
    WriteFile("bbs/door.sys", Join(WithLine(kDoorSys, 10, "LOWER CALLER")));
    const std::string lower = (scratch.path() / "bbs/door.sys").string();
    const struct Row {
        const char* name;
        // Passed as the third argument of LoadDropFile. The second, the upper-cased path, is the
        // same in all rows, so this alone decides which file is read.
        std::string given;
        const char* caller;
    } rows[] = {
        {"the host's spelling exists", lower, "LOWER CALLER"},
        {"no file has the host's spelling", (scratch.path() / "bbs/Door.Sys").string(),
         "UPPER CALLER"},
        {"no spelling given", "", "UPPER CALLER"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LoadResult result = LoadDropFile(files, Upper("bbs/door.sys"), row.given);
        // Stops the test here, as the caller of a load that did not happen would say nothing about
        // the spelling.
        ASSERT_TRUE(result.loaded);
        EXPECT_EQ(result.kind, DropFileKind::DoorSys);
        EXPECT_EQ(result.caller.userName, row.caller);
    }
}

// The node of every kind whose record names one; the others (and a field that names none)
// keep node 0 and load all the same.
TEST(DropFileReaders, TheNodeOfEveryKindThatNamesOne) {
    Lines sfDoorsToTheNode = kSfDoors;
    sfDoorsToTheNode.insert(sfDoorsToTheNode.end(), {"1", "1", "4"});  // lines 22 to 24
    const struct {
        const char* name;
        DropFileKind kind;
        std::string bytes;
        int node;
    } rows[] = {
        {"DOOR.SYS line 4", DropFileKind::DoorSys, Join(WithLine(kDoorSys, 4, "7")), 7},
        {"DOOR.SYS line 4 with blanks", DropFileKind::DoorSys, Join(WithLine(kDoorSys, 4, " 12 ")), 12},
        {"DOOR.SYS line 4 empty", DropFileKind::DoorSys, Join(WithLine(kDoorSys, 4, "")), 0},
        {"DOOR.SYS line 4 no number", DropFileKind::DoorSys, Join(WithLine(kDoorSys, 4, "N1")), 0},
        {"DOOR.SYS line 4 past the nodes", DropFileKind::DoorSys, Join(WithLine(kDoorSys, 4, "65536")), 0},
        {"SFDOORS.DAT line 24", DropFileKind::SfDat, Join(sfDoorsToTheNode), 4},
        {"SFDOORS.DAT ending before line 24", DropFileKind::SfDat, Join(kSfDoors), 0},
        {"SFDOORS.DAT of eleven lines", DropFileKind::SfDat, Join(Lines(kSfDoors.begin(), kSfDoors.begin() + 11)), 0},
        {"SFDOORS.DAT line 24 no number", DropFileKind::SfDat, Join(WithLine(sfDoorsToTheNode, 24, "x")), 0},
        {"PCBOARD.SYS byte 112", DropFileKind::PcBoard, PcBoardRecord().Put(111, "\x07").bytes, 7},
        {"PCBOARD.SYS of one node", DropFileKind::PcBoard, PcBoardRecord().Put(111, std::string(1, '\0')).bytes, 0},
        {"DOOR32.SYS line 11", DropFileKind::Door32, Join(kDoor32), 3},
        // Line 32 of CHAIN.TXT is the BBS's network address, not its node.
        {"CHAIN.TXT holds none", DropFileKind::ChainTxt, Join(kChainTxt), 0},
        {"CALLINFO.BBS holds none", DropFileKind::CallInf, Join(kCallInfo), 0},
        {"INFO.BBS holds none", DropFileKind::InfoBbs, Join(kInfoBbs), 0},
        {"DORINFOn.DEF names it only in its name", DropFileKind::DorInfo, Join(kDorInfo), 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReadDropFile(row.kind, row.bytes, "/BBS/TEST").line.node, row.node) << row.name;
    }
}

TEST_F(LoadDropFileTest, TheNodeOfADorInfoIsTheDigitOfItsName) {
    const struct {
        const char* file;
        int node;
    } rows[] = {
        {"bbs/dorinfo3.def", 3},          {"bbs/DORINFO12.DEF", 12}, {"bbs/dorinfo.def", 0},
        {"bbs/dorinfoa.def", 0},          {"bbs/dorinfo0.def", 0},
        {"node5/dorinfo2/dorinfo1.def", 1},  // the file's own name, not a directory's
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        WriteFile(row.file, Join(kDorInfo));
        const LoadResult result = LoadDropFile(files, Upper(row.file));
        ASSERT_TRUE(result.loaded);
        EXPECT_EQ(result.kind, DropFileKind::DorInfo);
        EXPECT_EQ(result.line.node, row.node);
    }
}

TEST_F(LoadDropFileTest, RelativePathsAndTheDirectoryInTheKindTest) {
    // The file is named Door.Sys but holds a PCBOARD.SYS record. The directory name makes the kind
    // PcBoard, and the 45 minutes then come from offset 109 of the record.
    WriteFile("PCBoard/Door.Sys", PcBoardRecord().bytes);
    // A relative path is looked up below the scratch directory, which the fixture gave to
    // LinuxFileSystem as its base.
    const LoadResult result = LoadDropFile(files, "PCBOARD/DOOR.SYS");
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.kind, DropFileKind::PcBoard);
    EXPECT_EQ(result.caller.timeLeft, "45");
}

TEST_F(LoadDropFileTest, NotLoadedWhenMissingUnrecognisedOrADirectory) {
    // The contents are a valid DOOR.SYS, but the name fits no kind, so the file must not be
    // loaded: contents do not decide the kind.
    WriteFile("notes.txt", Join(kDoorSys));
    // A directory whose name fits a kind must count as no file, not as a read error.
    std::filesystem::create_directories(scratch.path() / "door.sys");
    for (const std::string& path : {Upper("chain.txt"), Upper("notes.txt"), Upper("door.sys"),
                                   Upper("nowhere/dorinfo1.def")}) {
        SCOPED_TRACE(path);
        const LoadResult result = LoadDropFile(files, path);
        EXPECT_FALSE(result.loaded);
        // The caller stays at its five empty strings, so nothing half read is handed on.
        EXPECT_TRUE(FieldsOf(result.caller) == Fields());
    }
    // The name alone would give ChainTxt, but no such file exists at this point. A load that finds
    // nothing reports Unrecognised, so the kind means something only after a file was found.
    EXPECT_EQ(LoadDropFile(files, Upper("chain.txt")).kind, DropFileKind::Unrecognised);
}

TEST_F(LoadDropFileTest, ShortOrUnreadableFilesAreErrorsNamingTheFile) {
    WriteFile("chain.txt", Join(Lines(kChainTxt.begin(), kChainTxt.begin() + 15)));
    const std::string path = Upper("chain.txt");
    try {
        LoadDropFile(files, path);
        // Reached only when no exception came. Without it a load that returns normally would skip
        // the checks in the handler and the test would pass.
        ADD_FAILURE() << "a short file loaded";
    } catch (const DropFileError& error) {
        EXPECT_EQ(error.code, ErrorCode::inputPastEnd);
        EXPECT_EQ(std::string(error.what()),
                  "Drop file " + path + " (CHAIN.TXT kind): line 16 missing");
    }
    // Set only now, so the first load above read the real bytes. The same short file is used
    // again: the read error must win, because no line is looked at before the bytes are in.
    files.readFailure = ErrorCode::deviceIoError;
    try {
        LoadDropFile(files, path);
        ADD_FAILURE() << "an unreadable file loaded";
    } catch (const DropFileError& error) {
        // The FileError thrown by FailingReads has to arrive as a DropFileError with the same
        // code. If it came through unchanged, this handler would not catch it and the test would
        // fail.
        EXPECT_EQ(error.code, ErrorCode::deviceIoError);
        EXPECT_EQ(std::string(error.what()),
                  "Drop file " + path + " (CHAIN.TXT kind): cannot be read (Device I/O error)");
    }
}

}  // namespace
}  // namespace zel
