#pragma once
// Number conversions of texts that users type and of values that windows show.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Digits of one base (10 or 16, either case), nothing else: no sign, no blank, no prefix.
// True with the value when there is at least one digit and the value is at most `max`.
bool ParseDigits(std::string_view digits, int base, uint64_t max, uint64_t& value);

// An unsigned number as our programs' options and files write it: "0x..." or "$..."
// hexadecimal, or plain decimal; no sign and no blank. True when it is at most `max`.
bool TryParseUnsigned(std::string_view text, uint64_t max, uint64_t& value);

// Text to a signed 32-bit integer: leading blanks skipped, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x" (either case); nothing may follow.
// A decimal value must lie in the signed 32-bit range; hexadecimal digits give a 32-bit
// pattern ("$FFFFFFFF" is -1, more than 32 bits fail), which a sign then negates.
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
// one digit before the separator; a value that rounds to zero has no sign. A value with more
// than `precision` digits before the separator is written in exponent notation instead
// ("1.2346E+05", `precision` significant digits). `precision` is taken as 1-17 and `digits`
// as 0-18; not-a-number and infinities give "NAN", "INF" and "-INF".
std::string FormatFixed(double value, int precision, int digits, char decimalSeparator);

}  // namespace platform
