#pragma once
// What an analog input of the module reports: its ranges, the calibration constant and the
// encoding of a measured value into the four reply bytes that DecodeValue reads.
#include <array>
#include <cstdint>
#include <optional>

namespace sim {

// One measuring range. Voltage ranges report volts, current ranges amperes.
struct AnalogRange {
    double Low;          // lowest physical value measured
    double High;         // highest physical value measured
    double PercentZero;  // physical value shown as 0 %
    bool Current;
    int Decimals;  // decimals of the value in volts or amperes
};

// Decimals: the calibration constant corrects in steps of 1/1024, so a calibrated reading
// can still be off by half a step (about 0.05 % of the value). The last decimal of each
// range is the finest one that keeps a calibrated reading at full scale within one count
// of the true value: 0.01 V up to +/- 10 V, 0.001 V on +/- 1 V and +/- 0.5 V, 0.1 mA
// (0.0001 A) on the current ranges, 0.1 on percent.
constexpr int kRangeCount = 7;
constexpr int kPercentDecimals = 1;
extern const std::array<AnalogRange, kRangeCount> kAnalogRanges;

// A value as the module reports it, with the number of decimals it carries.
struct Reading {
    double Value = 0;
    int Decimals = 0;
};

// The reading of an input whose configuration byte is `config` (range code in bits 0-3,
// percent in bit 4), with the physical value `physical` at its terminals and the
// calibration constant byte `constant` of the active range (two's complement k, gain
// 1 + k/1024). The physical value is first limited to the range. Nothing for a range code
// of 7-15.
std::optional<Reading> MeasureInput(uint8_t config, double physical, uint8_t constant);

// The four bytes low, middle, high, exponent: magnitude of 23 bits (limited to 2^23 - 1)
// with the sign in bit 7 of high, `decimals` in the exponent byte.
std::array<uint8_t, 4> EncodeValue(double value, int decimals);

// The signed value of a calibration constant byte.
int ConstantValue(uint8_t constant);

}  // namespace sim
