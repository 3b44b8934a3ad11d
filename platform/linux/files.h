// DOS file services on Linux: names resolved case-insensitively component by component, the
// sharing modes as open-file-description locks that wait about a second for another holder,
// errno mapped to the numeric codes of the door's error trap, appends as one write on O_APPEND.
//
// Codes: 53 no such file (76 when a directory on the way is missing or is a file); 75 access
// refused (EACCES, EPERM, EROFS), a directory or other non-file where a file is wanted, ELOOP;
// 70 a lock held by another open file (EAGAIN, EBUSY, ETXTBSY, ENOLCK); 61 ENOSPC, EDQUOT,
// EFBIG or a write that stopped short; 64 an empty name, a NUL byte, ENAMETOOLONG, EINVAL;
// 68 out of descriptors (EMFILE, ENFILE: retrying would not help, so not 55) or no device
// (ENXIO, ENODEV); 57 EIO and everything else.
//
// Sharing: a read in compatibility mode takes a shared lock like deny-write (an exclusive lock
// needs write access, and readers never harm each other); a file system without locks lets the
// operation go on unlocked. Replace locks an existing file exclusively while it is replaced, so
// that it is refused (70) while a deny-write reader holds the file, and refused (75) when the
// file is write-protected; it writes through a symbolic link to the file the link names. In a
// directory where no file can be made (read-only, not ours) a writable file is rewritten in
// place, and so is one whose owner a new file could not keep.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zel {

class LinuxFileSystem final : public FileSystem {
public:
    // Relative names are taken from `baseDirectory` (the current directory by default).
    explicit LinuxFileSystem(std::string baseDirectory = ".");

    std::string ReadAll(std::string_view name, Sharing sharing) override;
    std::unique_ptr<FileReader> OpenRead(std::string_view name, Sharing sharing) override;
    void AppendLine(std::string_view name, std::string_view line) override;
    void Replace(std::string_view name, std::string_view bytes) override;
    bool FindFirst(std::string_view pattern) override;

    // The existing path that `path` names when each component is matched ignoring case (the
    // exact spelling first); components that match nothing keep their spelling.
    std::string Resolve(std::string_view path) const;

private:
    std::string base;
};

}  // namespace zel
