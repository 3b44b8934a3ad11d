// errno to error-trap codes. The table is the one place that decides which system conditions
// count as transient (70: another node holds the file) and which end the visit.
#include "platform/linux/files_errors.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zel::files {

namespace {

// True when the directory part of `path` names an existing directory.
bool ParentDirectoryExists(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string parent;
    if (slash == std::string::npos) parent = ".";
    else if (slash == 0) parent = "/";
    else parent = path.substr(0, slash);
    struct stat info {};
    return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int CodeForErrno(int error, const std::string& path) {
    switch (error) {
        case ENOENT: return ParentDirectoryExists(path) ? ErrorCode::fileNotFound
                                                        : ErrorCode::pathNotFound;
        case ENOTDIR: return ErrorCode::pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ELOOP: return ErrorCode::pathFileAccessError;
        // A lock held by another open file description: another node has the file.
        case EAGAIN:
        case EBUSY:
        case ETXTBSY: return ErrorCode::permissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ErrorCode::diskFull;
        case ENAMETOOLONG:
        case EINVAL: return ErrorCode::badFileName;
        // Out of descriptors, or a device that is not there: retrying after a key press would
        // not help, so these end the visit rather than count as "already open".
        case EMFILE:
        case ENFILE:
        case ENXIO:
        case ENODEV: return ErrorCode::deviceUnavailable;
        case EIO:
        default: return ErrorCode::deviceIoError;
    }
}

void ThrowErrno(int error, const std::string& path, std::string_view operation) {
    const int code = CodeForErrno(error, path);
    throw FileError(code, path,
                    std::string(operation) + " " + path + ": " + ErrorCodeText(code) + " (" +
                        std::strerror(error) + ")");
}

void ThrowCode(int code, const std::string& path, std::string_view operation) {
    throw FileError(code, path, std::string(operation) + " " + path + ": " + ErrorCodeText(code));
}

}  // namespace zel::files
