/*
 * Parses typed numbers through the platform conversions; an integer is bounded by max before it is
 * narrowed, and a refused one leaves value untouched.
 */
#include "sim/TextNumbers.h"

#include "platform/NumberConversion.h"

namespace sim {

bool ParseUnsigned(const std::string& text, uint32_t max, uint32_t& value) {
    uint64_t parsed = 0;
    if (!platform::TryParseUnsigned(text, max, parsed)) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseDecimal(const std::string& text, double& value) {
    return platform::TryStrToFloat(text, value, '.');
}

}  // namespace sim
