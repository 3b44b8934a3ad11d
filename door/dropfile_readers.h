// Inside the drop-file loader: the line cursor that the six line-oriented readers share, and
// one reader per kind (dropfile_<kind>.cpp). Only door/dropfile.cpp calls the readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/dropfile.h"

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

    // The numeric value of the line just read, rounded to 16 or 32 bits; throws 6 with the
    // line's number when it does not fit.
    std::int16_t Int16Of(std::string_view value) const;
    std::int32_t Int32Of(std::string_view value) const;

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

// The last character of a line, or an empty text for an empty line.
std::string LastCharacter(std::string_view line);

// `graphics` as most kinds give it: "1" for colour, "" for none.
std::string ColourFlag(bool colour);

CallerInfo ReadDorInfo(DropFileLines& lines);
CallerInfo ReadDoorSys(DropFileLines& lines);
CallerInfo ReadInfoBbs(DropFileLines& lines);
CallerInfo ReadCallInf(DropFileLines& lines);
CallerInfo ReadSfDat(DropFileLines& lines);
CallerInfo ReadChainTxt(DropFileLines& lines);
// The record kind: the first 127 bytes, by byte position.
CallerInfo ReadPcBoard(std::string_view bytes, const std::string& path);

}  // namespace zel
