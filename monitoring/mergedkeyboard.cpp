#include "monitoring/mergedkeyboard.h"

namespace zel {

std::optional<BiosKey> MergedKeyboard::Peek() {
    if (auto key = first.Peek()) return key;
    return second.Peek();
}

std::optional<BiosKey> MergedKeyboard::Take() {
    if (auto key = first.Take()) {
        lastTaken = KeySource::First;
        return key;
    }
    auto key = second.Take();
    if (key) lastTaken = KeySource::Second;
    return key;
}

}  // namespace zel
