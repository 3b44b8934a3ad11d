// What reading a drop file gives: the caller's particulars and what the file says of the
// caller's line, or the error that names the file, the kind and what is wrong. Shared by the
// loader (dropfile.h) and the reader of each kind (dropfile_readers.h).
#pragma once

#include <string>

#include "doorlayer/doorstate.h"
#include "platform/platform.h"

namespace zel {

// A drop file that exists but cannot be read to its end: too short for its kind (code 62),
// a number out of range (code 6), or the file service's own code. what() is one line naming
// the file, the kind and what went wrong, for the sysop's console.
class DropFileError : public FileError {
public:
    DropFileError(int code, const std::string& path, DropFileKind kind, const std::string& problem);
};

// The name of a kind as BBSes write it ("DOOR.SYS", "PCBOARD.SYS"), for messages.
std::string KindName(DropFileKind kind);

// What a drop file says of the caller's line beyond the port: DOOR32.SYS gives the kind of
// connection and its handle (a socket's descriptor); DOOR32.SYS, DOOR.SYS, SFDOORS.DAT,
// PCBOARD.SYS and the name of a DORINFOn.DEF give the node. Other kinds leave it as it is.
struct DropFileLine {
    enum class Comm { Unknown = -1, Local = 0, Serial = 1, Telnet = 2 };
    Comm comm = Comm::Unknown;
    int handle = -1;  // -1 (or 0) for a caller on standard input and output
    int node = 0;     // 0 when the file names none
};

struct DropFileContents {
    CallerInfo caller;
    DropFileLine line;
};

}  // namespace zel
