// PCBOARD.SYS: a binary record, of which the first 127 bytes are read by position.
#include <cstdint>

#include "door/dropfile_readers.h"
#include "door/textnumbers.h"

namespace zel {

namespace {

constexpr std::size_t kRecordBytes = 127;
constexpr std::size_t kGraphicsOffset = 11;   // 'Y' for ANSI
constexpr std::size_t kBaudOffset = 18, kBaudWidth = 5;
constexpr std::size_t kNameOffset = 84, kNameWidth = 25;
constexpr std::size_t kMinutesOffset = 109;   // two bytes, little-endian
constexpr std::size_t kNodeOffset = 111;      // one byte, binary; 0 when the BBS has one node
constexpr std::size_t kPortOffset = 125;      // '0' when local

std::string WithoutTrailingBlanks(std::string_view field) {
    const std::size_t last = field.find_last_not_of(' ');
    return std::string(field.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

}  // namespace

DropFileContents ReadPcBoard(std::string_view bytes, const std::string& path) {
    if (bytes.size() < kRecordBytes) {
        throw DropFileError(ErrorCode::inputPastEnd, path, DropFileKind::PcBoard,
                            "record shorter than 127 bytes");
    }
    DropFileContents contents;
    CallerInfo& caller = contents.caller;
    caller.graphics = ColourFlag(bytes[kGraphicsOffset] == 'Y');
    caller.baudText = WithoutTrailingBlanks(bytes.substr(kBaudOffset, kBaudWidth));
    // A file of another shape (or none at all) is found out here: its port byte is no digit.
    if (!IsPort(bytes.substr(kPortOffset, 1))) {
        throw DropFileError(ErrorCode::overflow, path, DropFileKind::PcBoard,
                            "the port byte (position 126) is no digit");
    }
    if (!IsSpeed(caller.baudText)) {
        throw DropFileError(ErrorCode::overflow, path, DropFileKind::PcBoard,
                            "the speed (positions 19 to 23) holds no speed");
    }
    caller.userName = WithoutTrailingBlanks(bytes.substr(kNameOffset, kNameWidth));
    // The minutes are a signed 16-bit integer as the BBS stores it, low byte first; with a high
    // byte of 0 that is the low byte's value alone.
    const auto low = static_cast<std::uint8_t>(bytes[kMinutesOffset]);
    const auto high = static_cast<std::uint8_t>(bytes[kMinutesOffset + 1]);
    const auto minutes = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
    caller.timeLeft = TrimmedNumberText(minutes);
    caller.comPort = std::string(1, bytes[kPortOffset]);
    contents.line.node = static_cast<std::uint8_t>(bytes[kNodeOffset]);
    return contents;
}

}  // namespace zel
