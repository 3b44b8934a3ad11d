#include "doorlayer/timefield.h"

#include <climits>
#include <utility>

namespace zel {

bool TimeFieldMemory::SameAsLastRefresh(const Reading& now, std::uint64_t screenGeneration) const {
    if (!lastRefreshValid || now.left != lastRefresh.left ||
        now.warningGiven != lastRefresh.warningGiven ||
        now.textChanges != lastRefresh.textChanges ||
        now.configChanges != lastRefresh.configChanges) {
        return false;
    }
    // The field is written again once the screen has changed since it was last written.
    return !lastRefresh.statusLineOn || writtenGeneration == screenGeneration;
}

void TimeFieldMemory::RefreshDone(const Reading& reading) {
    lastRefresh = reading;
    lastRefreshValid = true;
}

bool TimeFieldMemory::WholeMinutesChanged(std::int32_t wholeMinutes) {
    if (wholeMinutes == wholeMinutesNoted) return false;
    wholeMinutesNoted = wholeMinutes;
    return true;
}

const std::string& TimeFieldMemory::MinutesText(std::int16_t newMinutes,
                                                const std::string& newSuffix) {
    if (!minutesBuilt || minutes != newMinutes || suffix != newSuffix) {
        minutesBuilt = true;
        minutes = newMinutes;
        suffix = newSuffix;
        std::string text = minutes >= 0 ? " " : "";
        text += std::to_string(minutes);
        text += suffix;
        minutesText = std::move(text);
    }
    return minutesText;
}

bool TimeFieldMemory::WriteNeeded(std::uint8_t attribute, const std::string& text,
                                  std::uint64_t screenGeneration) const {
    return !written || writtenAttribute != attribute || writtenGeneration != screenGeneration ||
           writtenText != text;
}

void TimeFieldMemory::Written(std::uint8_t attribute, const std::string& text,
                              std::uint64_t screenGeneration) {
    written = true;
    writtenAttribute = attribute;
    writtenText = text;
    writtenGeneration = screenGeneration;
}

}  // namespace zel
