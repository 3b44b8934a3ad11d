// The program's error trap for the operations of the main flow: a file held by another node
// (codes 55 and 70) shows its message, waits for C and repeats the operation from its start,
// as often as it takes; every other code tells the sysop why and returns the caller to the BBS.
// Every error the trap takes goes to the sysop's log.
#pragma once

#include <string>
#include <utility>

#include "doorlayer/door.h"
#include "platform/platform.h"

namespace zel {

// The message, the empty line and the C prompt for a transient code; returns after the C.
void ShowRetryPrompt(Door& door, const FileError& error);

// For any other code: the reason on the sysop's status row for a pause (none when nobody
// watches), then ExitToBbs. Never returns.
[[noreturn]] void EndOnError(Door& door, const FileError& error);

// The log's words for a failure: "error 53 (open ./Zelgarth.cfg: File not found ...)".
std::string ErrorEvent(const FileError& error);

// True for every code but the two of a file held by another node, which are tried again.
inline bool EndsTheVisit(const FileError& error) {
    return error.code != ErrorCode::fileAlreadyOpen && error.code != ErrorCode::permissionDenied;
}

// Runs `operation` under the trap and returns its result.
template <typename Operation>
auto Trapped(Door& door, Operation&& operation) {
    for (;;) {
        try {
            return operation();
        } catch (const FileError& error) {
            if (EndsTheVisit(error)) EndOnError(door, error);
            ShowRetryPrompt(door, error);
        }
    }
}

}  // namespace zel
