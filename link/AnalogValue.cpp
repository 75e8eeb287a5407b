/*
 * Interprets an input's configuration byte as a unit text and a nominal span, and turns reply
 * bytes into a scaled number and its text. The unit text decides the scaling in AinValueOf, so
 * both functions must agree on the literal "mA".
 */
#include "link/AnalogValue.h"

#include <cstring>

#include "link/Dekl.h"
#include "platform/NumberConversion.h"

namespace rqlink {

namespace {
constexpr uint8_t kPercentBit = 0x10;
constexpr uint8_t kFirstCurrentRange = 5;  // 0-20mA and 4-20mA (and 7) in the low three bits
constexpr int kPrecision = 5;
constexpr float kMilliPerUnit = 1000.0f;
constexpr int kMilliDecimals = 3;
}  // namespace

const char* AinUnitText(uint8_t config) {
    if ((config & kPercentBit) != 0) return "%";
    // Only three bits count: code 6 gives mA, while code 8 has low bits 0 and gives V.
    if ((config & 7) >= kFirstCurrentRange) return "mA";
    return "V";
}

AinValue AinValueOf(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, const char* unitText) {
    AinValue value;
    value.Value = static_cast<float>(DecodeValue(b1, b2, b3, b4));
    // The low seven bits hold the decimals; the top bit is masked off.
    value.Decimals = b4 & 127;
    if (std::strcmp(unitText, "mA") == 0) {
        // A decoded 0.0125 becomes 12.5.
        value.Value *= kMilliPerUnit;
        value.Decimals = kMilliDecimals;
    }
    return value;
}

bool AinSpanOf(uint8_t config, AinSpan& span) {
    constexpr double kVolts[] = {10.0, 5.0, 2.0, 1.0, 0.5};
    constexpr int kVoltageRanges = 5;
    constexpr int kFourToTwenty = 6;
    const int code = config & 0x0F;
    // For a refused code, span stays as the caller left it.
    if (code > kFourToTwenty) return false;
    const bool percent = (config & kPercentBit) != 0;
    if (code < kVoltageRanges) {
        const double high = percent ? 100.0 : kVolts[code];
        span = {-high, high};
    } else if (percent) {
        span = {0.0, 100.0};
    } else {
        span = {code == kFourToTwenty ? 4.0 : 0.0, 20.0};
    }
    return true;
}

std::string AinValueText(const AinValue& value, char separator) {
    return platform::FormatFixed(value.Value, kPrecision, value.Decimals, separator);
}

}  // namespace rqlink
