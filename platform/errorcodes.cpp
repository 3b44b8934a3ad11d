#include "platform/platform.h"

namespace zel {

std::string ErrorCodeText(int code) {
    switch (code) {
        case ErrorCode::overflow: return "Overflow";
        case ErrorCode::outOfMemory: return "Out of memory";
        case ErrorCode::fileNotFound: return "File not found";
        case ErrorCode::fileAlreadyOpen: return "File already open";
        case ErrorCode::deviceIoError: return "Device I/O error";
        case ErrorCode::diskFull: return "Disk full";
        case ErrorCode::inputPastEnd: return "Input past end of file";
        case ErrorCode::badFileName: return "Bad file name";
        case ErrorCode::deviceUnavailable: return "Device unavailable";
        case ErrorCode::permissionDenied: return "Permission denied";
        case ErrorCode::pathFileAccessError: return "Path/File access error";
        case ErrorCode::pathNotFound: return "Path not found";
        default: return "Error " + std::to_string(code);
    }
}

}  // namespace zel
