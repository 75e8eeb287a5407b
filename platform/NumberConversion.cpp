#include "platform/NumberConversion.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool ParseDigits(std::string_view digits, int base, uint64_t max, uint64_t& value) {
    // from_chars takes a sign of its own for signed types only; here none may stand.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
    uint64_t parsed = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, parsed, base);
    if (error != std::errc() || stop != end || parsed > max) return false;
    value = parsed;
    return true;
}

bool TryParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseDigits(text.substr(2), 16, max, value);
    if (text.size() > 1 && text[0] == '$') return ParseDigits(text.substr(1), 16, max, value);
    return ParseDigits(text, 10, max, value);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::string_view rest = text.substr(pos);
    std::size_t prefix = 0;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        prefix = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        prefix = 2;
    }
    const std::string_view digits = rest.substr(prefix);
    if (digits.empty()) return false;

    if (prefix != 0) {
        // Hexadecimal digits give a 32-bit pattern, so "$FFFFFFFF" is -1 and "$80000000" is
        // the lowest value; a sign then negates that pattern. More than 32 bits fail.
        uint64_t magnitude = 0;
        if (!ParseDigits(digits, 16, 0xFFFFFFFFu, magnitude)) return false;
        uint32_t pattern = static_cast<uint32_t>(magnitude);
        if (negative) pattern = 0u - pattern;
        value = static_cast<int32_t>(pattern);
        return true;
    }

    // Decimal: the magnitude may reach 2^31 only for a negative value.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t magnitude = 0;
    if (!ParseDigits(digits, 10, limit, magnitude)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return true;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

char LocaleDecimalSeparator() {
    const std::lconv* conv = std::localeconv();
    // A separator of more than one byte (no locale of ours has one) cannot be typed as a char.
    if (conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] != '\0' &&
        conv->decimal_point[1] == '\0') {
        return conv->decimal_point[0];
    }
    return '.';
}

bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    const std::string_view body = text.substr(begin, end - begin);

    // Check the grammar here and hand a canonical form with '.' to from_chars, which
    // itself never looks at the locale.
    std::string canonical;
    canonical.reserve(body.size());
    std::size_t pos = 0;
    bool negative = false;
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
        negative = body[pos] == '-';
        ++pos;
    }
    bool anyDigit = false;
    bool separatorSeen = false;
    for (; pos < body.size(); ++pos) {
        const char c = body[pos];
        if (IsDigit(c)) {
            anyDigit = true;
            canonical += c;
        } else if (c == decimalSeparator && !separatorSeen) {
            separatorSeen = true;
            canonical += '.';
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    if (pos < body.size() && (body[pos] == 'e' || body[pos] == 'E')) {
        canonical += 'e';
        ++pos;
        if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
            canonical += body[pos];
            ++pos;
        }
        bool exponentDigit = false;
        for (; pos < body.size() && IsDigit(body[pos]); ++pos) {
            exponentDigit = true;
            canonical += body[pos];
        }
        if (!exponentDigit) return false;
    }
    if (pos != body.size()) return false;

    double parsed = 0.0;
    const char* first = canonical.data();
    const char* last = first + canonical.size();
    const auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return false;
    value = negative ? -parsed : parsed;
    return true;
}

namespace {

// A positive value as decimal digits without leading zeros and an exponent: the value is
// 0.d1d2d3... * 10^exponent, so a positive exponent is the number of integer digits.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

DecimalDigits ToDecimalDigits(double magnitude) {
    DecimalDigits d;
    if (magnitude == 0.0) {
        d.digits = "0";
        d.exponent = 1;
        return d;
    }
    // The shortest text that reads back as the same value: the value as the user typed or
    // would write it, on which the rounding below works.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (IsDigit(c)) d.digits += c;
    }
    int exponent = 0;
    const std::string_view exponentText = text.substr(e + 1);
    const char* first = exponentText.data();
    if (*first == '+') ++first;
    std::from_chars(first, exponentText.data() + exponentText.size(), exponent);
    d.exponent = exponent + 1;
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the digit that follows.
void RoundDigits(DecimalDigits& d, int keep) {
    if (keep < 0) {
        d.digits = "0";
        d.exponent = 1;
        return;
    }
    if (static_cast<std::size_t>(keep) >= d.digits.size()) return;
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i) {
            d.digits[static_cast<std::size_t>(i)] = '0';
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    if (d.digits.empty() || d.digits.find_first_not_of('0') == std::string::npos) {
        d.digits = "0";
        d.exponent = 1;
    }
}

char DigitAt(const DecimalDigits& d, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= d.digits.size()) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

}  // namespace

std::string FormatFixed(double value, int precision, int digits, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // A double carries at most 17 significant digits; more decimals than 18 are not shown.
    precision = std::clamp(precision, 1, 17);
    digits = std::clamp(digits, 0, 18);

    DecimalDigits d = ToDecimalDigits(std::fabs(value));
    RoundDigits(d, precision);

    std::string out;
    if (d.exponent > precision) {
        // Too many integer digits for the precision: d.ddddE+XX with precision digits.
        if (value < 0) out += '-';
        out += DigitAt(d, 0);
        if (precision > 1) {
            out += decimalSeparator;
            for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
        }
        const int exponent = d.exponent - 1;
        out += exponent < 0 ? "E-" : "E+";
        const std::string exponentText = std::to_string(std::abs(exponent));
        if (exponentText.size() < 2) out += '0';
        out += exponentText;
        return out;
    }

    RoundDigits(d, d.exponent + digits);
    // A value that rounds to zero is written without a sign.
    if (value < 0 && d.digits != "0") out += '-';
    if (d.exponent <= 0) {
        out += '0';
    } else {
        for (int i = 0; i < d.exponent; ++i) out += DigitAt(d, i);
    }
    if (digits > 0) {
        out += decimalSeparator;
        for (int i = 0; i < digits; ++i) out += DigitAt(d, d.exponent + i);
    }
    return out;
}

}  // namespace platform
