#include "studio/InputRange.h"

#include "link/ConfigMemory.h"

namespace studio {

ValueRange FullRange(uint8_t config) {
    constexpr double kVolts[] = {10, 5, 2, 1, 0.5};
    const int range = rqlink::AinRangeCode(config);
    const bool percent = rqlink::AinUnit(config) != 0;
    if (range < 5)
        return percent ? ValueRange{-100, 100} : ValueRange{-kVolts[range], kVolts[range]};
    if (range == 5) return percent ? ValueRange{0, 100} : ValueRange{0, 20};
    if (range == 6) return percent ? ValueRange{0, 100} : ValueRange{4, 20};
    // A code the module does not know: the widest range there is.
    return percent ? ValueRange{-100, 100} : ValueRange{-10, 20};
}

}  // namespace studio
