/*
 * Holds the arithmetic and limits of a gain calibration and keeps no state. CalibrationStartWrites
 * supplies the first writes; a reading taken after them, converted by ReadingInEnteredUnit, goes
 * with an accepted entered value into CalibrationRatio, and a ratio that passes becomes the stored
 * byte through CalibrationConstantByte. CalibrationConstantValue and CalibrationGainCorrection
 * turn such a byte back into numbers.
 */
#include "link/Calibration.h"

#include <cmath>

#include "link/ConfigMemory.h"

namespace rqlink {

namespace {
constexpr double kRatioLow = 0.88;
constexpr double kRatioHigh = 1.12;
constexpr double kConstantScale = 1024.0;
constexpr double kMaxEnteredVolts = 10.0;
constexpr double kMaxEnteredMilliamps = 25.0;
constexpr double kMilliPerUnit = 1000.0;
// Configuration bytes that select a range with the unit "V, mA".
constexpr uint8_t kVoltageRangeConfig = 0;  // "+/- 10V"
constexpr uint8_t kCurrentRangeConfig = 5;  // "0-20mA"
}  // namespace

uint8_t CalibrationConstantAddress(uint8_t input, RangeKind kind) {
    const uint8_t base =
        kind == RangeKind::Voltage ? kVoltageConstantAddress : kCurrentConstantAddress;
    return static_cast<uint8_t>(base + input);
}

std::array<CalibrationWrite, 2> CalibrationStartWrites(uint8_t input, RangeKind kind) {
    const uint8_t range = kind == RangeKind::Voltage ? kVoltageRangeConfig : kCurrentRangeConfig;
    return {{{input, range}, {CalibrationConstantAddress(input, kind), 0}}};
}

double MaxEnteredValue(RangeKind kind) {
    return kind == RangeKind::Voltage ? kMaxEnteredVolts : kMaxEnteredMilliamps;
}

bool EnteredValueAccepted(RangeKind kind, double value) {
    return value >= kMinEnteredValue && value <= MaxEnteredValue(kind);
}

double ReadingInEnteredUnit(RangeKind kind, double reading) {
    return kind == RangeKind::Current ? reading * kMilliPerUnit : reading;
}

bool RatioPlausible(double ratio) {
    // A NaN ratio fails these comparisons and is refused.
    return ratio > kRatioLow && ratio < kRatioHigh;
}

std::optional<double> CalibrationRatio(double entered, double reading) {
    // A zero reading would make the division infinite or NaN, so it ends here.
    if (reading == 0.0) return std::nullopt;
    const double ratio = entered / reading;
    if (!RatioPlausible(ratio)) return std::nullopt;
    return ratio;
}

double RoundHalfToEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;  // exact for every value the window lets through
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1.0;
    // On a tie the even neighbour wins: 2.5 gives 2 and 3.5 gives 4; for -2.5, below is -3, which
    // is odd, so the result is -2.
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

uint8_t CalibrationConstantByte(double ratio) {
    // A ratio of 0.99 gives -10.24, which rounds to -10 and is stored as 246.
    const int k = static_cast<int>(RoundHalfToEven((ratio - 1.0) * kConstantScale));
    return static_cast<uint8_t>(k & 0xFF);
}

int8_t CalibrationConstantValue(uint8_t stored) {
    // Bytes from 128 up stand for negative constants: 246 becomes -10.
    return static_cast<int8_t>(stored >= 128 ? stored - 256 : stored);
}

double CalibrationGainCorrection(uint8_t stored) {
    return CalibrationConstantValue(stored) / kConstantScale;
}

}  // namespace rqlink
