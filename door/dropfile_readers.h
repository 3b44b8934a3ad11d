// Inside the drop-file loader: the line cursor that the line-oriented readers share, the checks
// of the values that decide the caller's line, and one reader per kind (dropfile_<kind>.cpp).
// Only door/dropfile.cpp calls the readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/dropfile_contents.h"

namespace zel {

// Reads a drop file's text line by line, numbering lines from 1, and words every failure as a
// DropFileError that names the file, the kind and the line.
class DropFileLines {
public:
    DropFileLines(std::string_view bytes, const std::string& path, DropFileKind kind);

    // The next line's value, without its CR LF or LF; throws 62 "line N missing" at the end.
    std::string Next();
    // Reads `count` lines and drops them; each of them must be present.
    void Skip(int count);
    // True while a line follows the one read last: for the fields past the last one a kind
    // needs, which may be missing.
    bool More() const;

    // The numeric value of the line just read, rounded to 16 or 32 bits; throws 6 with the
    // line's number when it does not fit.
    std::int16_t Int16Of(std::string_view value) const;
    std::int32_t Int32Of(std::string_view value) const;

    // The port of the line just read (IsPort), without blanks; throws 6 naming the line.
    std::string PortOf(std::string_view value) const;
    // The speed of the line just read, as it stands, once IsSpeed holds; throws 6 otherwise.
    std::string SpeedOf(std::string_view value) const;
    // The whole number on the line just read, blanks around it allowed, from `low` to `high`;
    // throws 6 naming the line and `what` it should hold otherwise.
    int WholeNumberOf(std::string_view value, int low, int high, const std::string& what) const;

private:
    [[noreturn]] void Fail(int code, const std::string& problem) const;

    std::string_view text;
    std::size_t pos = 0;
    int lineNumber = 0;  // of the line read last
    const std::string& path;
    DropFileKind kind;
};

// `comPort` of a caller at the local console.
inline const std::string kLocalPort = "0";

// A port is a whole number from 0 to 255 (blanks around it allowed): a number past the door's
// ports would otherwise be cut to 16 bits, where 65536 reads as port 0.
bool IsPort(std::string_view text);
// A speed may be blank, begin with a number from 0 to 2147483647 ("2400 BAUD,N,8,1"), or begin
// with a letter (a word such as "Local"); a sign, a control or binary byte, or a number past
// 32 bits makes it broken.
bool IsSpeed(std::string_view text);
// The text without blanks, tabs, CR and LF on either side.
std::string_view Trimmed(std::string_view text);

// The minutes left as the door will count them, kept within what its clock can hold: beyond
// 32767 minutes they become 32767 (a leading blank kept), below -32768 they become -32768 (no
// time all the same); every other text is returned as it is.
std::string ClampedMinutes(const std::string& minutes);

// The last character of a line, or an empty text for an empty line.
std::string LastCharacter(std::string_view line);

// `graphics` as most kinds give it: "1" for colour, "" for none.
std::string ColourFlag(bool colour);

// The node a line names: a whole number from 1 to 65535, blanks around it allowed; 0 for any
// other text. The node only names the visit (the log, the node's socket), so none is no fault.
int NodeNumber(std::string_view value);

// The node of a DORINFOn.DEF: the digits that follow DORINFO in the file's own name
// ("DORINFO3.DEF" gives 3), 0 when none follow.
int DorInfoNode(std::string_view upperPath);

// The kinds whose record names the node give it in DropFileContents::line; CALLINFO.BBS,
// INFO.BBS and CHAIN.TXT hold none (CHAIN.TXT's later lines name the BBS's network address, not
// the node), and DORINFOn.DEF names it in the file's name only.
CallerInfo ReadDorInfo(DropFileLines& lines);
DropFileContents ReadDoorSys(DropFileLines& lines);
CallerInfo ReadInfoBbs(DropFileLines& lines);
CallerInfo ReadCallInf(DropFileLines& lines);
DropFileContents ReadSfDat(DropFileLines& lines);
CallerInfo ReadChainTxt(DropFileLines& lines);
DropFileContents ReadDoor32(DropFileLines& lines);
// The record kind: the first 127 bytes, by byte position.
DropFileContents ReadPcBoard(std::string_view bytes, const std::string& path);

}  // namespace zel
