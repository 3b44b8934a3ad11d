// The output side of the caller's line: the driver's bounded transmit queue, and the writer that
// moves it onto the descriptor without ever waiting, keeping what the kernel holds unsent to a
// window fitted to the line's pace. Used by the link drivers (platform/linux/link_stream.cpp, platform/linux/link_serial.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zel::links {

// What the door has sent and the line has not yet taken. 16 KB: a block large enough that a fast
// line is written in few system calls (one write and one look at the line per block; measured on
// a 1 MB screen file to a socket, 16 KB took a sixth less of the door's processor time than 8 KB
// and 12 KB, with a look per 16 KB as well), small enough that the door looks at the caller's keys
// at least once per block, and all of it dropped by a purge, so that a minute of a 2400 bps line
// never reaches a caller who pressed a key to stop a screen.
class OutputQueue {
public:
    static constexpr std::size_t kCapacity = 16384;

    std::size_t Size() const { return end - begin; }
    bool Empty() const { return end == begin; }
    std::size_t Room() const { return kCapacity - Size(); }
    // Appends as much of `text` as there is room for; returns how much that was.
    std::size_t Append(std::string_view text);
    // The queued bytes, oldest first, in one piece.
    std::string_view Front() const { return {bytes.data() + begin, Size()}; }
    void Drop(std::size_t count);  // the first `count` bytes went to the line
    void Clear() { begin = end = 0; }

private:
    std::array<char, kCapacity> bytes{};
    std::size_t begin = 0;
    std::size_t end = 0;
};

// How many bytes the kernel may hold unsent for the line: half a second of the line's own pace,
// learnt from how long it takes to empty what it was given, between about a second of a 2400
// bps line and 256 KB. It starts at the smallest; a line that stays behind for two seconds halves
// it again. What a purge cannot reach thus stays within about half a second of the line, while a
// fast line is written in large pieces. 256 KB, about what the kernel holds for a socket of its
// own accord: a caller on a fast line who stops reading for a moment (a quarter of a
// millisecond is 64 KB to a local socket) leaves the door room to go on instead of a wait.
// Pure arithmetic over the times and amounts it is given.
class LineWindow {
public:
    static constexpr std::size_t kSmallest = 256;
    static constexpr std::size_t kLargest = 262144;

    // Room left in the window, given what the kernel holds now; adjusts the window first.
    // `leftAtEmpty`: how much a line that reads as empty may still hold (its pace is measured
    // without it).
    std::size_t Room(std::size_t unsent, std::int64_t nowNs, std::size_t leftAtEmpty = 0);
    // `count` bytes were written.
    void Wrote(std::size_t count, std::int64_t nowNs);
    std::size_t Size() const { return size; }
    // Nanoseconds the line takes for `count` bytes at the pace it last emptied the window at;
    // 0 while that is not known.
    std::uint64_t NanosecondsFor(std::size_t count) const;
    std::uint64_t Pace() const { return pace; }

private:
    std::size_t size = kSmallest;
    std::uint64_t pace = 0;  // bytes a second, when the window was last emptied
    bool busy = false;            // the kernel has held something since busySince
    std::int64_t busySince = 0;
    std::size_t writtenSince = 0;  // bytes written since then
};

// Where a write may end in what the writer is given: anywhere (the door's own bytes, a byte a
// character), or only between two characters of UTF-8, so that a caller's side that decodes
// each piece it reads on its own never gets half of one.
enum class Cuts { Anywhere, BetweenUtf8Characters };

// A pseudo-terminal tells nothing of what the BBS has not read yet (its output queue always
// reads 0), but it wakes its writers each time the BBS has read it down to its last few bytes
// (128 or fewer): what was written before such a wake has reached the BBS, all but those few,
// which a hang-up leaves to it. The wakes are watched edge by edge; every write wakes them too,
// at once, so that one is passed over right after the write. Should a wake be missed all the
// same (the BBS read the bytes before the write's own wake was passed over), what is held
// counts as taken after four times as long as the line should need for it at its pace (at
// least 20 ms, at most ten seconds; 240 bytes a second while its pace is not known).
class PtyCatchUp {
public:
    static constexpr std::size_t kMostLeft = 128;  // what a pty may hold when it wakes its writers

    PtyCatchUp() = default;
    ~PtyCatchUp() { Stop(); }
    PtyCatchUp(const PtyCatchUp&) = delete;
    PtyCatchUp& operator=(const PtyCatchUp&) = delete;

    // Watches `fd` when it is a pseudo-terminal's slave; false (and nothing watched) otherwise.
    bool Watch(int fd);
    void Stop();
    bool Watching() const { return watch >= 0; }
    // `count` bytes were written (or a write was tried: `count` 0), at `nowNs`.
    void Wrote(std::size_t count, std::int64_t nowNs);
    // What the pty may still hold for the BBS; `paceBytesPerSecond` 0 when not known.
    std::size_t Held(std::int64_t nowNs, std::uint64_t paceBytesPerSecond);

private:
    bool Woken();  // takes the wakes that came since the last look

    int watch = -1;  // an epoll instance with the slave in it, edge-triggered, for writability
    std::size_t held = 0;
    std::int64_t heldSinceNs = 0;  // the first write since the last catch-up
};

// Writes to the line's descriptor without waiting, within the window. The descriptor kind
// decides how the unsent bytes are measured (a socket's send queue, a terminal's output queue,
// a pipe's unread bytes, a pseudo-terminal's catch-up); where the line cannot tell, they count
// as sent.
class PacedWriter {
public:
    enum class Kind { Socket, Terminal, Pipe, Other };

    // `fd` must not block on write, except a socket, which is written with MSG_DONTWAIT. A
    // socket's send buffer is kept to the window.
    void Open(int fd, Kind kind);
    int fd() const { return handle; }

    // Writes what the window and the kernel take of `bytes`, the window's share ending where
    // `cuts` allows; the count written, or -1 when the line has failed (the far end gone). The
    // kernel itself may take less than it is offered, wherever its buffer is full: a line whose
    // reader has fallen that far behind has its reads cut where that buffer ends anyway.
    std::ptrdiff_t Write(std::string_view bytes, Cuts cuts = Cuts::Anywhere);
    // Until the next Open the window no longer limits a write, only the kernel does: at the
    // close nothing is purged any more, so whatever the kernel takes may go.
    void StopPacing() { paced = false; }
    // The kernel refused the last write: the descriptor's writability says when to go on.
    bool KernelFull() const { return kernelFull; }
    // The last write found no room, and the descriptor's becoming writable will mean there is
    // room again: the kernel refused it, or the window was full on a line whose kernel wakes
    // the writer only once the window has room (a local socket whose send buffer is fitted to
    // it). Elsewhere a full window is looked at again after MicrosecondsToRoom.
    bool WaitsForWritable() const { return kernelFull || (windowFull && writableMeansRoom); }
    // The window was full at the last write: how long the line should take, at its pace, to
    // free half of it; 0 when the window had room or the pace is not known yet.
    std::uint32_t MicrosecondsToRoom() const { return microsecondsToRoom; }
    // How long the line should take, at its pace, for `count` bytes (at least a microsecond);
    // 0 when that is nothing or the pace is not known yet.
    std::uint32_t MicrosecondsFor(std::size_t count) const;
    // What the kernel still holds of what was written (0 where the line cannot tell). On a
    // pseudo-terminal: all that was written since the BBS last caught up (PtyCatchUp).
    std::size_t Unsent();

private:
    void FitSendBuffer();

    int handle = -1;
    PtyCatchUp catchUp;
    Kind kind = Kind::Other;
    bool kernelFull = false;
    bool windowFull = false;
    bool localSocket = false;        // a socket of the local (Unix) domain
    bool writableMeansRoom = false;  // see WaitsForWritable
    bool paced = true;
    std::uint32_t microsecondsToRoom = 0;
    std::size_t sendBufferFor = 0;  // the window the socket's send buffer was last set for
    LineWindow window;
};

}  // namespace zel::links
