#pragma once
// The gain correction of an analog input: where its constant lives in the configuration
// memory, which ratios of true value to reading are plausible, and the constant itself.
#include <cstdint>

// The two range kinds an input can be calibrated in.
enum class RangeKind : uint8_t { Voltage, Current };

// The configuration address of the constant of `input` (0-5): 20-25 for the voltage range,
// 26-31 for the current range.
uint8_t CalibrationConstantAddress(uint8_t input, RangeKind kind);

// True when the ratio of the entered value to the reading lies strictly between 0.88 and
// 1.12; outside that window the input is more likely miswired than off in gain.
bool RatioPlausible(double ratio);

// Rounds to the nearest integer, halves to the even neighbour, independently of the
// floating-point environment.
double RoundHalfToEven(double value);

// The constant for a plausible ratio: (ratio - 1) * 1024 rounded half to even, -123..123,
// as the module stores it: one two's-complement byte.
uint8_t CalibrationConstantByte(double ratio);
