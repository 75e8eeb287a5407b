// Arbitrary texts for the integer and floating conversions, and arbitrary values for the
// fixed-point formatting: whatever is formatted must parse again, close to the value.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/NumberConversion.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// FormatFixed rounds to `precision` significant digits and then to `digits` decimals; the
// text must read back within those two roundings.
void CheckFormatted(double value, int precision, int digits, char separator) {
    const std::string text = platform::FormatFixed(value, precision, digits, separator);
    // Near the largest double the rounded text may lie beyond it ("1.8E+308") and not parse.
    if (!std::isfinite(value) || std::fabs(value) > 1e307) return;
    double back = 0;
    Check(platform::TryStrToFloat(text, back, separator));
    const int p = precision < 1 ? 1 : precision > 17 ? 17 : precision;
    const int d = digits < 0 ? 0 : digits > 18 ? 18 : digits;
    // The rounding works on the shortest decimal text of the value, which itself may lie
    // half a unit in the last place away from it.
    const double bound =
        std::fabs(value) * (0.5 * std::pow(10.0, 1 - p) + 1e-15) + 0.5 * std::pow(10.0, -d);
    Check(std::fabs(back - value) <= bound * (1 + 1e-9) + 1e-300);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    int32_t number = 0;
    if (platform::TryStrToInt(text, number)) {
        int32_t again = 0;
        Check(platform::TryStrToInt(std::to_string(number), again) && again == number);
    }

    for (char separator : {'.', ','}) {
        double value = 0;
        if (platform::TryStrToFloat(text, value, separator)) {
            Check(std::isfinite(value));
            for (int digits : {0, 2, 3, 7}) CheckFormatted(value, 5, digits, separator);
        }
    }

    if (size >= sizeof(double) + 2) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        const int precision = data[sizeof value] % 21 - 1;
        const int digits = data[sizeof value + 1] % 25 - 2;
        CheckFormatted(value, precision, digits, ',');
    }
    return 0;
}
