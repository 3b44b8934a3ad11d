// Text display and hot-key prompts: prompts and screen files sent in 12-character pieces
// through Print, with a look for a waiting key between pieces; the file-exists test and the
// missing-file report. Calls the output path, the key input, the link's output purge and the
// file services. Used by the main flow and the game's menus.
#include "doorlayer/textdisplay.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "doorlayer/input.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"

namespace zel {

namespace {

constexpr std::size_t kPieceLength = 12;

// The state of one DisplayText call.
struct Display {
    std::string keySet;
    bool stopped = false;
    std::string lastKey;
    bool acceptKeys = false;
};

// With keys not yet accepted this only keeps the hot keys and the carrier served; a key that
// is not listed is consumed and dropped without echo.
void CheckForKey(Door& door, Display& display) {
    if (!KeyWaiting(door)) return;
    if (!display.acceptKeys) return;
    display.lastKey = UpperCaseLetters(GetKey(door));
    const auto at = display.keySet.find(display.lastKey);
    if (at == std::string::npos) return;
    display.stopped = true;
    display.keySet = display.keySet.substr(at, 1);
    // Text still queued for the caller goes too, so the stop shows at once on a slow line.
    LinkPurgeOutput(door);
}

void ShowPrompt(Door& door, std::string_view text, Display& display) {
    for (std::size_t at = 0; at < text.size(); at += kPieceLength) {
        Print(door, text.substr(at, kPieceLength));
        CheckForKey(door, display);
    }
    if (display.keySet == display.lastKey) return;  // an empty key set asks for no answer
    display.acceptKeys = true;
    do {
        WaitForKey(door);
        CheckForKey(door, display);
    } while (!display.stopped);
}

// A screen file read a block at a time and handed out in pieces of kPieceLength bytes, each
// full unless the file ends first: the pieces fall where reading piece by piece puts them.
// 64 KB a read, as a file copy reads, so that a long file costs few system calls. The block is
// not cleared first: only what a read fills is used, and a short file touches one page of it.
class PieceReader {
public:
    explicit PieceReader(FileReader& reader)
        : reader(reader), block(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

    // The next piece; empty at the end of the file.
    std::string_view Next() {
        if (filled - next >= kPieceLength) return Take(kPieceLength);
        // The rest of the block goes to the front, and the block is filled up behind it.
        std::memmove(block.get(), block.get() + next, filled - next);
        blockOffset += next;
        filled -= next;
        next = 0;
        while (filled < kPieceLength) {
            const std::size_t got = reader.Read(block.get() + filled, kBlockSize - filled);
            if (got == 0) break;
            filled += got;
        }
        return Take(std::min(filled, kPieceLength));
    }

    // Up to `count` whole pieces at once, as many as the block holds now; empty when it holds
    // less than one (Next then reads on).
    std::string_view NextPieces(std::size_t count) {
        return Take(std::min(count, (filled - next) / kPieceLength) * kPieceLength);
    }

    // Where `piece`, the last handed out, lies in the file.
    std::uint64_t OffsetOf(std::string_view piece) const {
        return blockOffset + static_cast<std::uint64_t>(piece.data() - block.get());
    }

private:
    std::string_view Take(std::size_t length) {
        const std::string_view piece(block.get() + next, length);
        next += length;
        return piece;
    }

    static constexpr std::size_t kBlockSize = std::size_t{64} << 10;

    FileReader& reader;
    std::unique_ptr<char[]> block;
    std::uint64_t blockOffset = 0;  // where the block's first byte lies in the file
    std::size_t next = 0;
    std::size_t filled = 0;
};

void ShowFile(Door& door, std::string_view name, Display& display) {
    if (FEXIST(door, name) == 0) {
        ReportMissingFile(door);
        return;
    }
    display.acceptKeys = true;
    // Deny-none: another node may rewrite the file meanwhile. A failure to open or read goes
    // to the main flow's error trap.
    // Shared with the local screen, which reads the pieces again when it draws them.
    const std::shared_ptr<FileReader> reader = door.platform.files.OpenRead(name, Sharing::DenyNone);
    PieceReader pieces(*reader);
    while (!display.stopped) {
        // Between two looks at a quiet line a run of pieces goes as one (QuietRunRoom); the
        // key check after it stands for those between its pieces, which would all answer from
        // the last look. A request to end that comes meanwhile is seen there: within a few
        // microseconds, as it would be after a later piece.
        std::string_view piece = pieces.NextPieces(QuietRunRoom(door) / kPieceLength);
        if (piece.empty()) piece = pieces.Next();
        if (piece.empty()) break;
        PrintFromFile(door, piece, reader, pieces.OffsetOf(piece));
        if (KeyWaiting(door)) CheckForKey(door, display);
    }
    // The file is shown once the caller has it: until then a listed key is still the file's
    // and cuts short what is left of it on the line, and the next prompt goes out whole after.
    while (!display.stopped && WaitForKeyOrDelivery(door) == KeyWaitEnd::KeyWaiting) {
        CheckForKey(door, display);
    }
}

}  // namespace

std::string DisplayText(Door& door, std::string_view text, int mode, std::string keySet) {
    Display display;
    display.keySet = UpperCaseLetters(std::move(keySet));
    RefreshTime(door);
    if (mode == kPromptMode) {
        ShowPrompt(door, text, display);
    } else if (mode == kScreenFileMode) {
        ShowFile(door, text, display);
    }
    return display.keySet;
}

std::string HotKeyPrompt(Door& door, std::string_view prompt, std::string_view keySet) {
    return DisplayText(door, prompt, kPromptMode, std::string(keySet));
}

std::optional<std::string> ShowScreenFile(Door& door, std::string_view baseName,
                                          std::string_view keySet) {
    const std::string ansiName = std::string(baseName) + ".ANS";
    const std::string plainName = std::string(baseName) + ".ASC";
    // A caller without colour never gets the ANSI file, even when it is the only one.
    if (door.ansiFlag != 0 && FEXIST(door, ansiName) == 1) {
        return DisplayText(door, ansiName, kScreenFileMode, std::string(keySet));
    }
    if (FEXIST(door, plainName) == 1) {
        return DisplayText(door, plainName, kScreenFileMode, std::string(keySet));
    }
    ReportMissingFile(door);
    return std::nullopt;
}

int FEXIST(Door& door, std::string_view name) {
    return door.platform.files.FindFirst(name) ? 1 : 0;
}

void ReportMissingFile(Door& door) {
    PrintLine(door, door.text[Slot::dataFileNotFound]);
    WaitTicks(door, door.config[Setting::missingFilePauseTicks]);
}

}  // namespace zel
