// Feeds arbitrary bytes to each drop-file reader, to the kind recognition and to the text and
// number helpers. A reader may only return or throw DropFileError with code 62 or 6; what it
// returns is bounded by what it was given. Any other outcome aborts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/dropfile.h"
#include "door/textnumbers.h"
#include "shared/setupfile.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void ReadAsEveryKind(std::string_view bytes) {
    const std::string path = "FUZZ";
    for (int kindNumber = 1; kindNumber <= 8; ++kindNumber) {
        const auto kind = static_cast<zel::DropFileKind>(kindNumber);
        try {
            const zel::CallerInfo caller = zel::ReadDropFile(kind, bytes, path).caller;
            const std::size_t most = bytes.size() + 5;  // a line and " Baud"
            Require(caller.userName.size() <= bytes.size() + 1);
            Require(caller.baudText.size() <= most && caller.comPort.size() <= most);
            Require(caller.graphics.size() <= most && caller.timeLeft.size() <= most);
            if (kind == zel::DropFileKind::PcBoard) {
                Require(bytes.size() >= 127 && caller.comPort.size() == 1);
                Require(caller.userName.size() <= 25 && caller.baudText.size() <= 5);
            }
            if (kind == zel::DropFileKind::ChainTxt) {
                Require(!caller.timeLeft.empty() &&
                        (caller.timeLeft[0] == ' ' || caller.timeLeft[0] == '-'));
            }
        } catch (const zel::DropFileError& error) {
            Require(error.code == zel::ErrorCode::inputPastEnd ||
                    error.code == zel::ErrorCode::overflow);
            const std::string start = "Drop file FUZZ (" + zel::KindName(kind) + " kind): ";
            Require(std::string_view(error.what()).starts_with(start));
        }
    }
}

void CheckTextHelpers(std::string_view bytes) {
    const int kind = static_cast<int>(zel::RecogniseKind(bytes));
    Require(kind >= -1 && kind <= 8 && kind != 0);

    const std::string name = zel::CapitaliseName(bytes);
    Require(name.size() == bytes.size());
    Require(zel::CapitaliseName(name) == name);
    Require(zel::UpperCase(name) == zel::UpperCase(bytes));

    const double value = zel::LeadingNumber(bytes);
    try {
        const std::int16_t rounded = zel::RoundedInt16(bytes);
        Require(std::fabs(rounded - value) <= 0.5);
    } catch (const zel::FileError& error) {
        Require(error.code == zel::ErrorCode::overflow);
        Require(!(value > -32768.5 && value < 32767.5));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadAsEveryKind(bytes);
    CheckTextHelpers(bytes);
    return 0;
}
