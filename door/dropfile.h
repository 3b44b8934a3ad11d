// The drop-file loader: recognises which of the eight BBS drop-file kinds a path names, reads
// that file through the FileSystem interface (sharing deny-none) and fills CallerInfo. The
// recognition and the readers are pure functions over the path and the file's bytes, so tests
// and the fuzzer drive them without files. Called once by the main flow at start-up.
#pragma once

#include <string>
#include <string_view>

#include "door/dropfile_contents.h"
#include "doorlayer/doorstate.h"
#include "platform/platform.h"

namespace zel {

// The kind that the whole upper-cased path names, directories included: the last matching
// test of the recognition table decides; Unrecognised when none matches.
DropFileKind RecogniseKind(std::string_view upperPath);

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
