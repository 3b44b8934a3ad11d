// The drop-file loader: recognises which of the eight BBS drop-file kinds a path names, reads
// that file through the FileSystem interface (sharing deny-none) and fills CallerInfo. The
// recognition and the readers are pure functions over the path and the file's bytes, so tests
// and the fuzzer drive them without files. Called once by the main flow at start-up.
#pragma once

#include <string>
#include <string_view>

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

// The kind that the whole upper-cased path names, directories included: the last matching
// test of the recognition table decides; Unrecognised when none matches.
DropFileKind RecogniseKind(std::string_view upperPath);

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

// The caller's particulars from the bytes of a drop file of `kind` (DorInfo .. Door32).
// Lines end in CR LF or a lone LF, and the text ends at a Ctrl-Z if there is one; lines after
// the last one a kind reads are ignored. The values that decide the caller's line are checked
// (a port from 0 to 255, a speed), and the minutes left are kept within 32767. Throws
// DropFileError (62 for a missing line or a short record, 6 for a number out of range or a
// port or speed that is none); `pathForMessages` is only used in its text.
DropFileContents ReadDropFile(DropFileKind kind, std::string_view bytes,
                              const std::string& pathForMessages);

struct LoadResult {
    bool loaded = false;
    DropFileKind kind = DropFileKind::Unrecognised;
    CallerInfo caller;
    DropFileLine line;
};

// Loads the drop file at the upper-cased path: not loaded when no ordinary file is found there
// (find-first, names matched ignoring case) or the path names no kind; otherwise the file is
// read whole with sharing deny-none and parsed. The path as the host spelt it, when given, is
// the file read if an ordinary file has that very name; messages and the kind still go by the
// upper-cased path. Throws DropFileError when it cannot be read or parsed to its end.
LoadResult LoadDropFile(FileSystem& files, const std::string& upperPath,
                        const std::string& givenPath = {});

}  // namespace zel
