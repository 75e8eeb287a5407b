#pragma once
// The gain calibration of an analog input, without its window: where its constant lives in
// the configuration memory, what a calibration writes at its start, which entered values and
// which ratios of true value to reading are accepted, and the constant itself. The window and
// rq270ctl both calibrate through these.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace rqlink {

// The two range kinds an input can be calibrated in.
enum class RangeKind : uint8_t { Voltage, Current };

// The time the input is left to settle before it is measured.
constexpr std::chrono::milliseconds kCalibrationSettleTime{100};

// The configuration address of the constant of `input` (0-5): 20-25 for the voltage range,
// 26-31 for the current range.
uint8_t CalibrationConstantAddress(uint8_t input, RangeKind kind);

// One byte a calibration writes and verifies.
struct CalibrationWrite {
    uint8_t Address;
    uint8_t Value;
};
// What a calibration writes at its start, in this order: the input's configuration byte
// ("+/- 10V" or "0-20mA", unit "V, mA"), then a zero constant, so that the reading taken at
// confirmation is the uncorrected one.
std::array<CalibrationWrite, 2> CalibrationStartWrites(uint8_t input, RangeKind kind);

// The entered value's limits, both included: 1-10 V and 1-25 mA (wider than the 9-10 V and
// 18-20 mA that the technician is asked for).
constexpr double kMinEnteredValue = 1.0;
double MaxEnteredValue(RangeKind kind);
bool EnteredValueAccepted(RangeKind kind, double value);

// A reading in the unit the technician enters: volts, or milliamperes (the module reports
// amperes).
double ReadingInEnteredUnit(RangeKind kind, double reading);

// True when the ratio of the entered value to the reading lies strictly between 0.88 and
// 1.12; outside that window the input is more likely miswired than off in gain.
bool RatioPlausible(double ratio);
// The ratio of the entered value to the reading, when the reading is not 0 and the ratio is
// plausible; otherwise none, and the calibration ends without a constant.
std::optional<double> CalibrationRatio(double entered, double reading);

// Rounds to the nearest integer, halves to the even neighbour, independently of the
// floating-point environment.
double RoundHalfToEven(double value);

// The constant for a plausible ratio: (ratio - 1) * 1024 rounded half to even, -123..123,
// as the module stores it: one two's-complement byte.
uint8_t CalibrationConstantByte(double ratio);
// The signed value of a stored constant.
int8_t CalibrationConstantValue(uint8_t stored);
// The correction of the gain a stored constant makes: the ratio minus 1 (k / 1024).
double CalibrationGainCorrection(uint8_t stored);

}  // namespace rqlink
