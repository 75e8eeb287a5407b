#include "link/ParseByteInRange.h"

#include "platform/NumberConversion.h"

namespace rqlink {

bool ParseByteInRange(std::string_view text, int32_t min, int32_t max, uint8_t& value) {
    int32_t number = 0;
    if (!platform::TryStrToInt(text, number)) return false;
    if (number < min || number > max) return false;
    // Limits outside a byte would otherwise truncate silently.
    if (number < 0 || number > 255) return false;
    value = static_cast<uint8_t>(number);
    return true;
}

}  // namespace rqlink
