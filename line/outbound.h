// The door's bytes on their way to the caller, after the output queue: CP437 to UTF-8 (when on),
// then telnet doubling (when on). A pure transformer; the link drivers apply it to what they
// write and never see the stages.
#pragma once

#include <string>
#include <string_view>

#include "line/linesettings.h"

namespace zel {

class OutboundLine {
public:
    explicit OutboundLine(const LineSettings& settings)
        : utf8(settings.utf8), telnet(settings.telnet) {}

    // Whether bytes go out exactly as the door wrote them.
    bool Unchanged() const { return !utf8 && !telnet; }
    // Whether Encode makes UTF-8, which the line may cut only between characters.
    bool MakesUtf8() const { return utf8; }
    // `doorBytes` as the line must carry them.
    std::string Encode(std::string_view doorBytes) const;

private:
    bool utf8;
    bool telnet;
};

}  // namespace zel
