#pragma once
// A number typed into a configuration dialog, as a byte within inclusive limits.
#include <cstdint>
#include <string_view>

namespace rqlink {

// True when `text` converts by the platform's integer conversion and min <= value <= max;
// `value` is set only then. The limits must lie within 0-255.
bool ParseByteInRange(std::string_view text, int32_t min, int32_t max, uint8_t& value);

}  // namespace rqlink
