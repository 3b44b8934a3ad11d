// A *.msg directory: the numbers of its messages, a message read with its size checked first,
// a new message created under the next free number, and a header's attribute word rewritten.
// Only names of digits and a lower-case ".msg" are messages (what the tosser writes and the
// scanner exports); the directory's name comes from the configuration, never from a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::net {

// The largest message file read: a headline's message is a few hundred bytes, and a larger
// file is refused before any of it is read.
inline constexpr std::size_t kLargestMessageFile = 64 * 1024;

struct MessageFile {
    enum class Outcome { Read, Missing, TooLarge, NotAFile, Unreadable } outcome = Outcome::Missing;
    std::string bytes;
};

class MessageBase {
public:
    explicit MessageBase(std::string directory) : dir(std::move(directory)) {}
    const std::string& directory() const { return dir; }

    // The numbers of the directory's message files, ascending. Throws std::runtime_error when
    // the directory cannot be read.
    std::vector<std::uint32_t> Numbers() const;

    MessageFile Read(std::uint32_t number) const;

    // Writes `bytes` as a new message numbered one above the highest there is (2 at the
    // least: 1.msg is never exported) and returns its number. The bytes go to a hidden
    // temporary file first and appear under the number complete, by a link that fails when
    // the name exists (then the next number is tried), so that no reader ever sees half a
    // message and no existing message is overwritten. Throws std::runtime_error.
    std::uint32_t WriteNew(std::string_view bytes) const;

    // Rewrites the header's attribute word of message `number` in place. False when the file
    // is gone or is not a message.
    bool SetAttribute(std::uint32_t number, std::uint16_t attr) const;

    std::string PathOf(std::uint32_t number) const;

private:
    std::string dir;
};

// The number a name stands for, 0 when it is not a message's name ("12.msg" is 12; "012.msg",
// "12.MSG", "x.msg" are none).
std::uint32_t MessageNumberOf(std::string_view name);

}  // namespace zel::net
