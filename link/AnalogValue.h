#pragma once
// An analog input's value as the live window shows it: its unit learnt from the input's
// configuration byte, the reading scaled to that unit, and the text of the value.
#include <cstdint>
#include <string>

namespace rqlink {

// "%" when the unit bit is set; otherwise "mA" when the low three bits of the byte are 5 or
// more (0-20mA, 4-20mA, and 7), else "V".
const char* AinUnitText(uint8_t config);

// The nominal range of an input in the unit shown (AinUnitText), from its configuration byte:
// +/- the range on the voltage ranges, 0-20 or 4-20 mA, 0-100 % of the range (-100 % on the
// voltage ranges). False for a range code without a range (7-15).
struct AinSpan {
    double Low = 0;
    double High = 0;
};
bool AinSpanOf(uint8_t config, AinSpan& span);

// One reading in the unit shown: the decoded value (single precision, as the window holds
// it) and its number of decimals.
struct AinValue {
    float Value = 0;
    int Decimals = 0;
};
// From the reply bytes B1-B4 of a ReadChannel: milliamperes with three decimals when the
// unit is "mA" (the module reports amperes), else the value with the reply's own decimals.
AinValue AinValueOf(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, const char* unitText);

// The value in fixed-point notation with its decimals (precision 5), with `separator`.
std::string AinValueText(const AinValue& value, char separator);

}  // namespace rqlink
