#include "doorlayer/localscreen.h"

namespace zel {

std::int32_t ParseNumber(std::string_view) { return 0; }
void LocalScreen::ShowLocal(std::string_view) {}

}  // namespace zel
