#pragma once
// Number conversions of texts that users type and of values that windows show.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Text to a signed 32-bit integer: leading blanks skipped, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x" (either case); nothing may follow,
// and the value must lie in the signed 32-bit range.
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToIntDef(std::string_view text, int32_t fallback);

// The decimal separator of the user's locale (LC_NUMERIC).
char LocaleDecimalSeparator();

// Text to a floating value with the given decimal separator: optional leading and trailing
// blanks, an optional sign, digits with at most one separator, an optional exponent
// ("e" or "E", optional sign, digits). Anything else fails.
bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator);

// Fixed-point text of a value: first rounded to at most `precision` significant digits,
// then to `digits` decimals (half away from zero), written with exactly `digits` digits
// after the separator (0 gives no separator), a minus sign for negative values and at least
// one digit before the separator. A value with more than `precision` digits before the
// separator is written in exponent notation instead ("1.2346E+05").
std::string FormatFixed(double value, int precision, int digits, char decimalSeparator);

}  // namespace platform
