/*
 * Turns the four setup values into file bytes and back, and reads the number at the start of a
 * text. Two parsers share one result type: ParseSetupLines takes whole lines as they stand, while
 * ParseConfigItems calls ReadItem four times, passing one position along so that each item starts
 * where the last one stopped. LoadSetupFile gathers a bounded number of bytes before parsing them,
 * and SaveSetupFiles formats once and replaces both files. Running out of input ends in PastEnd in
 * either parser.
 */
#include "shared/setupfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/platform.h"

namespace zel {

namespace {

[[noreturn]] void PastEnd(const std::string& fileName) {
    throw FileError(ErrorCode::inputPastEnd, fileName,
                    ErrorCodeText(ErrorCode::inputPastEnd) + " in " + fileName);
}

// One item of the door's reader, from `pos` on; advances past its comma or line end.
std::string ReadItem(std::string_view bytes, std::size_t& pos, const std::string& fileName) {
    while (pos < bytes.size() && bytes[pos] == ' ') ++pos;
    // Only running out of bytes throws; a comma or line end found here gives an empty item, so
    // "a,,b" reads as "a", "" and "b".
    if (pos >= bytes.size()) PastEnd(fileName);
    std::string item;
    if (bytes[pos] == '"') {
        // Commas, line ends and blanks inside the quotes belong to the item. Without a closing
        // quote the item takes all the remaining bytes.
        const std::size_t close = bytes.find('"', pos + 1);
        const std::size_t end = close == std::string_view::npos ? bytes.size() : close;
        item.assign(bytes.substr(pos + 1, end - pos - 1));
        pos = close == std::string_view::npos ? bytes.size() : close + 1;
        while (pos < bytes.size() && bytes[pos] == ' ') ++pos;
        // At most one separator is consumed, so a second comma or line end yields an empty item
        // next.
        if (pos < bytes.size() && bytes[pos] == ',') {
            ++pos;
        } else if (pos < bytes.size() && bytes[pos] == '\r') {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        } else if (pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
        return item;
    }
    while (pos < bytes.size()) {
        const char ch = bytes[pos];
        if (ch == ',') {
            ++pos;
            break;
        }
        if (ch == '\r') {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
            break;
        }
        // A lone LF ends the item as CR LF does: files edited on Linux end their lines so.
        if (ch == '\n') {
            ++pos;
            break;
        }
        item.push_back(ch);
        ++pos;
    }
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return item;
}

}  // namespace

SetupValues ParseSetupLines(std::string_view bytes, const std::string& fileName) {
    std::string lines[4];
    std::size_t pos = 0;
    for (auto& line : lines) {
        // A last line without a line end still counts, since pos passes the size only after that
        // line is taken; "a\nb\nc\n" has no fourth line and throws.
        if (pos >= bytes.size()) PastEnd(fileName);
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view value = bytes.substr(pos, end - pos);
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        line.assign(value);
        pos = end + 1;
    }
    return SetupValues{lines[0], lines[1], lines[2], lines[3]};
}

std::string FormatSetupFile(const SetupValues& values) {
    return values.sysopFirstName + "\r\n" + values.sysopLastName + "\r\n" + values.reservedLine +
           "\r\n" + values.timeLimit + "\r\n";
}

SetupValues ParseConfigItems(std::string_view bytes, const std::string& fileName) {
    std::size_t pos = 0;
    SetupValues values;
    values.sysopFirstName = ReadItem(bytes, pos, fileName);
    values.sysopLastName = ReadItem(bytes, pos, fileName);
    values.reservedLine = ReadItem(bytes, pos, fileName);
    values.timeLimit = ReadItem(bytes, pos, fileName);
    return values;
}

SetupValues LoadSetupFile(FileSystem& files) {
    const std::string name = kSetupReadName;
    std::string bytes;
    int lineEnds = 0;
    try {
        // Only the first four lines are wanted: stop reading once they are in, or once more has
        // been read than four lines can hold (a file of no line ends, or a sparse one of 2 GB).
        const auto reader = files.OpenRead(name, Sharing::DenyNone);
        char buffer[4096];
        // The loop condition keeps the size passed to Read above zero, so a result of 0 can only
        // mean the end of the file.
        while (lineEnds < 4 && bytes.size() < kSetupReadLimit) {
            const std::size_t got = reader->Read(buffer, std::min(sizeof buffer, kSetupReadLimit - bytes.size()));
            if (got == 0) break;
            bytes.append(buffer, got);
            for (std::size_t i = 0; i < got; ++i) lineEnds += buffer[i] == '\n';
        }
    } catch (const FileError& error) {
        throw FileError(error.code, name, ErrorCodeText(error.code) + ": " + name);
    }
    // A shorter file with three line ends goes on to the parser, which accepts its unterminated
    // fourth line.
    if (lineEnds < 4 && bytes.size() >= kSetupReadLimit) PastEnd(name);
    return ParseSetupLines(bytes, name);
}

void SaveSetupFiles(FileSystem& files, const SetupValues& values) {
    const std::string bytes = FormatSetupFile(values);
    // The order matters on failure: if the first replacement throws, the second file is not
    // touched.
    for (const std::string name : {kConfigWriteName, kSetupWriteName}) {
        try {
            files.Replace(name, bytes);
        } catch (const FileError& error) {
            throw FileError(error.code, name, ErrorCodeText(error.code) + ": " + name);
        }
    }
}

double LeadingNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::string number;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) number.push_back(text[pos++]);
    bool point = false;
    while (pos < text.size()) {
        const char ch = text[pos];
        // The cast keeps bytes above 127 from reaching isdigit as negative values, which is
        // undefined.
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            number.push_back(ch);
        } else if (ch == '.' && !point) {
            point = true;
            number.push_back(ch);
        } else {
            // A second point or an exponent letter stops the scan: "-1.5.2" gives -1.5 and "1e5"
            // gives 1.
            break;
        }
        ++pos;
    }
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace zel
