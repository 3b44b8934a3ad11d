// How a failed system call of the file services becomes the numeric code of the door's error
// trap. Used only by the files*.cpp of this folder; nothing here touches the disk but the one
// stat that tells a missing file from a missing directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zel::files {

// The code for `error` (an errno value) met while working on `path`. ENOENT is 53 when the
// directory that should hold `path` exists and 76 when it does not.
int CodeForErrno(int error, const std::string& path);

// Throws the FileError of `error` for `path`, naming the operation that failed. Never returns.
[[noreturn]] void ThrowErrno(int error, const std::string& path, std::string_view operation);

// Throws a FileError with a code chosen by the caller. Never returns.
[[noreturn]] void ThrowCode(int code, const std::string& path, std::string_view operation);

}  // namespace zel::files
