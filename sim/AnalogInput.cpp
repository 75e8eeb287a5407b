/*
 * Turns the physical value at an analog input into the number the module reports, and packs such a
 * number into reply bytes. MeasureInput picks the range, limits the value, applies the calibration
 * gain and converts to percent if asked. The value and decimals it returns are the two arguments
 * EncodeValue takes.
 */
#include "sim/AnalogInput.h"

#include <algorithm>
#include <cmath>

namespace sim {

// The index is the range code, so the order of the rows must not change.
const std::array<AnalogRange, kRangeCount> kAnalogRanges = {{
    {-10.0, 10.0, 0.0, false, 2},  // +/- 10V
    {-5.0, 5.0, 0.0, false, 2},    // +/- 5V
    {-2.0, 2.0, 0.0, false, 2},    // +/- 2V
    {-1.0, 1.0, 0.0, false, 3},    // +/- 1V
    {-0.5, 0.5, 0.0, false, 3},    // +/- 0.5V
    {0.0, 0.020, 0.0, true, 4},    // 0-20mA
    // The input measures 0-20 mA on both current ranges; below 4 mA the percent goes
    // negative, so a broken loop shows as -25 % instead of a plausible 0 %.
    {0.0, 0.020, 0.004, true, 4},  // 4-20mA
}};

int ConstantValue(uint8_t constant) {
    // 0xFF gives 255 - 256 = -1.
    return constant < 128 ? constant : constant - 256;
}

std::optional<Reading> MeasureInput(uint8_t config, double physical, uint8_t constant) {
    const int code = config & 0x0F;
    if (code >= kRangeCount) return std::nullopt;
    const AnalogRange& range = kAnalogRanges[static_cast<size_t>(code)];
    const double limited =
        std::isfinite(physical) ? std::clamp(physical, range.Low, range.High) : 0.0;
    const double gain = 1.0 + ConstantValue(constant) / 1024.0;
    // The gain follows the limit, so a reading can pass the end of its range: 10 V with constant
    // 64 gives 10 * 1.0625 = 10.625 V.
    const double measured = limited * gain;
    if ((config & 0x10) == 0) return Reading{measured, range.Decimals};
    const double span = range.High - range.PercentZero;
    // On 4-20mA, 0.012 A with constant 0 gives 0.008 / 0.016 * 100 = 50 %.
    return Reading{(measured - range.PercentZero) / span * 100.0, kPercentDecimals};
}

std::array<uint8_t, 4> EncodeValue(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 0x7F);
    double scaled = std::fabs(value);
    for (int i = 0; i < decimals && std::isfinite(scaled); ++i) scaled *= 10.0;
    constexpr double kMaxMagnitude = 0x7FFFFF;
    const double rounded = std::isfinite(scaled) ? std::min(std::round(scaled), kMaxMagnitude)
                                                 : (std::isnan(scaled) ? 0.0 : kMaxMagnitude);
    const auto magnitude = static_cast<uint32_t>(rounded);
    uint8_t high = static_cast<uint8_t>(magnitude >> 16);
    // A small negative value that rounds to 0 gets no sign bit. For comparison, -5.25 with 2
    // decimals becomes 525 and is sent as 0D 02 80 02.
    if (value < 0 && magnitude != 0) high |= 0x80;
    return {static_cast<uint8_t>(magnitude), static_cast<uint8_t>(magnitude >> 8), high,
            static_cast<uint8_t>(decimals)};
}

}  // namespace sim
