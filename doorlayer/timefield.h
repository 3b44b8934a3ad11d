// The memory of the status row's time field: what it last showed and what the refresh that
// wrote it read. The time refresh runs at every output and every pass of a wait, mostly within
// the same clock second, so while nothing it reads has changed it does nothing, and the field
// is written only when it reads differently or the screen changed under it. Kept by the status
// line alone (statusline.cpp); the rest of the door never sees it.
#pragma once

#include <cstdint>
#include <string>

namespace zel {

class TimeFieldMemory {
public:
    // What a time refresh reads besides the clock.
    struct Reading {
        std::int32_t left = 0;
        bool warningGiven = false;
        std::uint64_t textChanges = 0;
        std::uint64_t configChanges = 0;
        bool statusLineOn = false;
    };

    // True when a refresh reading `now` would change nothing: the last one finished with the
    // same reading and, when the field is drawn, the screen has not changed since its write.
    bool SameAsLastRefresh(const Reading& now, std::uint64_t screenGeneration) const;
    // A refresh is under way (it may not finish: the time may run out, a warning may go out),
    // or has finished with `reading`.
    void RefreshStarted() { lastRefreshValid = false; }
    void RefreshDone(const Reading& reading);

    // True, once, for every change of the whole minutes left: for the console's note.
    bool WholeMinutesChanged(std::int32_t wholeMinutes);

    // The minutes field: minutes left plus one as a signed 16-bit number and the suffix
    // (" 180 min. ", " 0 min. ", "-3 min. "), rebuilt only when either changes.
    const std::string& MinutesText(std::int16_t minutes, const std::string& suffix);

    // True when `text` in `attribute` must be written: it reads differently from the last
    // write, or the screen has changed since (`screenGeneration`, another writer or held text
    // drawn over the field).
    bool WriteNeeded(std::uint8_t attribute, const std::string& text,
                     std::uint64_t screenGeneration) const;
    void Written(std::uint8_t attribute, const std::string& text, std::uint64_t screenGeneration);

private:
    bool lastRefreshValid = false;
    Reading lastRefresh;
    std::int32_t wholeMinutesNoted = INT32_MIN;

    bool minutesBuilt = false;
    std::int16_t minutes = 0;
    std::string suffix;
    std::string minutesText;

    bool written = false;
    std::uint8_t writtenAttribute = 0;
    std::string writtenText;
    std::uint64_t writtenGeneration = 0;  // the screen's, right after the field's last write
};

}  // namespace zel
