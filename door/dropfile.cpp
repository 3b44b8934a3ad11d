// Recognition of the drop-file kind by its path, the choice of reader, and the load through
// the FileSystem interface. The readers themselves are in dropfile_<kind>.cpp.
#include "door/dropfile.h"

#include "door/dropfile_readers.h"

namespace zel {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

DropFileKind RecogniseKind(std::string_view upperPath) {
    // Every test that holds replaces the kind found before it, so the last one decides:
    // CALLINFO.BBS also ends in INFO.BBS, and a DOOR.SYS under a PCBOARD directory is PcBoard.
    DropFileKind kind = DropFileKind::Unrecognised;
    if (Contains(upperPath, "DORINFO")) kind = DropFileKind::DorInfo;
    if (Contains(upperPath, "DOOR.SYS")) kind = DropFileKind::DoorSys;
    if (upperPath.ends_with("INFO.BBS")) kind = DropFileKind::InfoBbs;
    if (Contains(upperPath, "CALLINF")) kind = DropFileKind::CallInf;
    if (Contains(upperPath, "SF") && Contains(upperPath, ".DAT")) kind = DropFileKind::SfDat;
    if (Contains(upperPath, "CHAIN.TXT")) kind = DropFileKind::ChainTxt;
    if (Contains(upperPath, "PCBOARD")) kind = DropFileKind::PcBoard;
    if (Contains(upperPath, "DOOR32.SYS")) kind = DropFileKind::Door32;
    return kind;
}

DropFileContents ReadDropFile(DropFileKind kind, std::string_view bytes,
                              const std::string& pathForMessages) {
    DropFileContents contents;
    DropFileLines lines(bytes, pathForMessages, kind);
    switch (kind) {
        case DropFileKind::PcBoard: contents = ReadPcBoard(bytes, pathForMessages); break;
        case DropFileKind::Door32: contents = ReadDoor32(lines); break;
        case DropFileKind::DorInfo: contents.caller = ReadDorInfo(lines); break;
        case DropFileKind::DoorSys: contents = ReadDoorSys(lines); break;
        case DropFileKind::InfoBbs: contents.caller = ReadInfoBbs(lines); break;
        case DropFileKind::CallInf: contents.caller = ReadCallInf(lines); break;
        case DropFileKind::SfDat: contents = ReadSfDat(lines); break;
        case DropFileKind::ChainTxt: contents.caller = ReadChainTxt(lines); break;
        default:
            throw DropFileError(ErrorCode::badFileName, pathForMessages, kind,
                                "no reader for this kind");
    }
    contents.caller.timeLeft = ClampedMinutes(contents.caller.timeLeft);
    return contents;
}

LoadResult LoadDropFile(FileSystem& files, const std::string& upperPath,
                        const std::string& givenPath) {
    LoadResult result;
    auto isThere = [&files](const std::string& path) {
        try {
            return files.FindFirst(path);
        } catch (const FileError&) {
            // A search that fails (a directory on the way missing, a bad name) finds nothing.
            return false;
        }
    };
    // Hosts name the file as it is spelt on disk: found so, it costs a look or two instead of
    // reading every directory on the way for the upper-cased spelling.
    const bool asGiven = !givenPath.empty() && givenPath != upperPath &&
                         givenPath.find_first_of("*?") == std::string::npos && isThere(givenPath);
    if (!asGiven && !isThere(upperPath)) return result;
    const std::string& path = asGiven ? givenPath : upperPath;
    result.kind = RecogniseKind(upperPath);
    if (result.kind == DropFileKind::Unrecognised) return result;
    std::string bytes;
    try {
        bytes = files.ReadAll(path, Sharing::DenyNone);
    } catch (const FileError& error) {
        throw DropFileError(error.code, upperPath, result.kind,
                            "cannot be read (" + ErrorCodeText(error.code) + ")");
    }
    DropFileContents contents = ReadDropFile(result.kind, bytes, upperPath);
    result.caller = std::move(contents.caller);
    result.line = contents.line;
    if (result.kind == DropFileKind::DorInfo) result.line.node = DorInfoNode(upperPath);
    result.loaded = true;
    return result;
}

}  // namespace zel
