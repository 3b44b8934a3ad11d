#include "door/dropfile_contents.h"

namespace zel {

DropFileError::DropFileError(int code, const std::string& path, DropFileKind kind,
                             const std::string& problem)
    : FileError(code, path, "Drop file " + path + " (" + KindName(kind) + " kind): " + problem) {}

std::string KindName(DropFileKind kind) {
    switch (kind) {
        case DropFileKind::DorInfo: return "DORINFO";
        case DropFileKind::DoorSys: return "DOOR.SYS";
        case DropFileKind::InfoBbs: return "INFO.BBS";
        case DropFileKind::CallInf: return "CALLINFO";
        case DropFileKind::SfDat: return "SFDOORS.DAT";
        case DropFileKind::ChainTxt: return "CHAIN.TXT";
        case DropFileKind::PcBoard: return "PCBOARD.SYS";
        case DropFileKind::Door32: return "DOOR32.SYS";
        case DropFileKind::Local: return "local";
        case DropFileKind::Unrecognised: break;
    }
    return "unknown";
}

}  // namespace zel
