/*
 * Turns an analog input's gain error into the address and byte of its correction constant: the
 * plausibility window bounds the ratio, and rounding precedes the encoding.
 */
#include "calibration/CalibrationConstant.h"

#include <cmath>

namespace {
constexpr uint8_t kVoltageConstantBase = 20;
constexpr uint8_t kCurrentConstantBase = 26;
constexpr double kRatioLow = 0.88;
constexpr double kRatioHigh = 1.12;
constexpr double kConstantScale = 1024.0;
}  // namespace

uint8_t CalibrationConstantAddress(uint8_t input, RangeKind kind) {
    const uint8_t base = kind == RangeKind::Voltage ? kVoltageConstantBase : kCurrentConstantBase;
    return static_cast<uint8_t>(base + input);
}

bool RatioPlausible(double ratio) {
    return ratio > kRatioLow && ratio < kRatioHigh;
}

double RoundHalfToEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;  // exact for every value the window lets through
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1.0;
    // 2.5 gives 2 and 3.5 gives 4; -2.5 has floor -3, which is odd, and gives -2.
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

uint8_t CalibrationConstantByte(double ratio) {
    const int k = static_cast<int>(RoundHalfToEven((ratio - 1.0) * kConstantScale));
    // A ratio of 0.95 gives -51.2, rounded to -51 and stored as 0xCD.
    return static_cast<uint8_t>(k & 0xFF);
}
