// The line cursor of the line-oriented drop-file readers: lines end in CR LF or a lone LF,
// the text ends at a DOS end-of-file mark (Ctrl-Z) when one is present.
#include <string>

#include "door/dropfile_readers.h"
#include "door/textnumbers.h"
#include "shared/setupfile.h"

namespace zel {

namespace {
constexpr char kEndOfFileMark = '\x1a';
}  // namespace

DropFileLines::DropFileLines(std::string_view bytes, const std::string& path, DropFileKind kind)
    : text(bytes.substr(0, bytes.find(kEndOfFileMark))), path(path), kind(kind) {}

std::string DropFileLines::Next() {
    ++lineNumber;
    if (pos >= text.size()) {
        Fail(ErrorCode::inputPastEnd, "line " + std::to_string(lineNumber) + " missing");
    }
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view value = text.substr(pos, end - pos);
    // A CR before the LF (or closing the text) belongs to the line end, not to the value.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    pos = next;
    return std::string(value);
}

void DropFileLines::Skip(int count) {
    for (int i = 0; i < count; ++i) Next();
}

std::int16_t DropFileLines::Int16Of(std::string_view value) const {
    try {
        return RoundedInt16(value);
    } catch (const FileError& error) {
        Fail(error.code, "line " + std::to_string(lineNumber) + " holds a number out of range");
    }
}

std::int32_t DropFileLines::Int32Of(std::string_view value) const {
    try {
        return RoundToInt32(LeadingNumber(value));
    } catch (const FileError& error) {
        Fail(error.code, "line " + std::to_string(lineNumber) + " holds a number out of range");
    }
}

void DropFileLines::Fail(int code, const std::string& problem) const {
    throw DropFileError(code, path, kind, problem);
}

std::string LastCharacter(std::string_view line) {
    return line.empty() ? std::string() : std::string(1, line.back());
}

std::string ColourFlag(bool colour) { return colour ? std::string("1") : std::string(); }

}  // namespace zel
