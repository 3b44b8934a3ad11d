// The *.msg directory's files: listing, bounded reads, exclusive creation and the attribute.
#include "zelnet/messagebase.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "zelnet/storedmessage.h"

namespace zel::net {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

std::uint32_t MessageNumberOf(std::string_view name) {
    constexpr std::string_view kSuffix = ".msg";
    if (name.size() <= kSuffix.size() || name.size() > kSuffix.size() + 9) return 0;
    if (name.substr(name.size() - kSuffix.size()) != kSuffix) return 0;
    const std::string_view digits = name.substr(0, name.size() - kSuffix.size());
    if (digits[0] == '0') return 0;
    std::uint32_t number = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return 0;
        number = number * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    return number;
}

std::string MessageBase::PathOf(std::uint32_t number) const {
    return dir + "/" + std::to_string(number) + ".msg";
}

std::vector<std::uint32_t> MessageBase::Numbers() const {
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) Fail("cannot read the message directory", dir, errno);
    std::vector<std::uint32_t> numbers;
    while (const dirent* entry = ::readdir(listing)) {
        if (const std::uint32_t number = MessageNumberOf(entry->d_name)) numbers.push_back(number);
    }
    ::closedir(listing);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

MessageFile MessageBase::Read(std::uint32_t number) const {
    MessageFile file;
    Descriptor fd(::open(PathOf(number).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0) {
        file.outcome = errno == ENOENT ? MessageFile::Outcome::Missing
                       : errno == ELOOP ? MessageFile::Outcome::NotAFile
                                        : MessageFile::Outcome::Unreadable;
        return file;
    }
    struct stat info {};
    if (::fstat(fd.fd, &info) != 0) {
        file.outcome = MessageFile::Outcome::Unreadable;
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.outcome = MessageFile::Outcome::NotAFile;
        return file;
    }
    if (info.st_size > static_cast<off_t>(kLargestMessageFile)) {
        file.outcome = MessageFile::Outcome::TooLarge;
        return file;
    }
    // Never more than the bound, even when the file grows after the size was taken.
    file.bytes.resize(kLargestMessageFile + 1);
    std::size_t filled = 0;
    while (filled < file.bytes.size()) {
        const ssize_t got = ::read(fd.fd, file.bytes.data() + filled, file.bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            file.outcome = MessageFile::Outcome::Unreadable;
            file.bytes.clear();
            return file;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    file.bytes.resize(filled);
    file.outcome = filled > kLargestMessageFile ? MessageFile::Outcome::TooLarge : MessageFile::Outcome::Read;
    if (file.outcome == MessageFile::Outcome::TooLarge) file.bytes.clear();
    return file;
}

std::uint32_t MessageBase::WriteNew(std::string_view bytes) const {
    const std::string temporary = dir + "/.zelnet-new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    {
        Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (fd.fd < 0) Fail("cannot write in the message directory", dir, errno);
        if (!WriteAll(fd.fd, bytes) || ::fsync(fd.fd) != 0) {
            const int error = errno ? errno : ENOSPC;
            ::unlink(temporary.c_str());
            Fail("cannot write", temporary, error);
        }
    }
    const std::vector<std::uint32_t> numbers = Numbers();
    std::uint32_t number = std::max<std::uint32_t>(numbers.empty() ? 1 : numbers.back(), 1) + 1;
    for (;; ++number) {
        if (::link(temporary.c_str(), PathOf(number).c_str()) == 0) break;
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.c_str());
            Fail("cannot create", PathOf(number), error);
        }
    }
    ::unlink(temporary.c_str());
    Descriptor directory(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd >= 0) ::fsync(directory.fd);
    return number;
}

bool MessageBase::SetAttribute(std::uint32_t number, std::uint16_t attr) const {
    Descriptor fd(::open(PathOf(number).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0) return false;
    struct stat info {};
    if (::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < static_cast<off_t>(kHeaderSize)) {
        return false;
    }
    const char word[2] = {static_cast<char>(attr & 0xFF), static_cast<char>(attr >> 8)};
    if (::pwrite(fd.fd, word, 2, static_cast<off_t>(kAttrOffset)) != 2) return false;
    return ::fsync(fd.fd) == 0;
}

}  // namespace zel::net
