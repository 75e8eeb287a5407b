#pragma once
// The full range of an analog input in the unit it reports, from its configuration byte:
// the voltage ranges symmetric about 0, the current ranges from 0 or 4 mA to 20 mA, percent
// over the same part of -100..100. Standard C++ only.
#include <cstdint>

namespace studio {

struct ValueRange {
    double Low = 0;
    double High = 0;
};

ValueRange FullRange(uint8_t config);

}  // namespace studio
