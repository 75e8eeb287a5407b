/*
 * Tables of text with expected numbers drive the integer, unsigned and float parsers, and a table
 * of numbers with expected text drives the fixed-point formatter. All rows for one table run in a
 * single test, so each loop attaches the row to its failure output and carries on after a
 * mismatch. Result variables start from a known value, which for the unsigned parser must survive
 * a refused text. The float parser and the formatter take their separator as an argument, while
 * the two locale tests switch the numeric locale through a NumericLocale object and skip when the
 * comma locale is missing.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/NumberConversion.h"
#include "tests/support/NumericLocale.h"

using platform::FormatFixed;
using platform::LocaleDecimalSeparator;
using platform::StrToIntDef;
using platform::TryStrToFloat;
using platform::TryStrToInt;

namespace {

// Both bounds are probed from each side: these two values pass as decimal text, and the numbers
// one beyond them are refused instead of wrapping.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

}  // namespace

// Decimal text is a signed number, hexadecimal text a bit pattern. So 2147483648 is out of range,
// while $80000000 has the same magnitude and passes as kMin; negating that pattern in 32 bits
// gives the same bits, so -$80000000 is kMin too. Leading zeros do not count towards the width:
// $0000000001 has ten digits and is 1, but $100000000 needs a 33rd bit and is refused.
TEST(TryStrToInt, AcceptsDecimalAndHexadecimalAndRejectsEverythingElse) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Spaces and tabs may precede the number but a newline may not, and nothing may follow the
    // last digit, not even a blank.
    const Case cases[] = {
        // decimal, blanks and signs
        {"7", true, 7},
        {"  7", true, 7},
        {"\t 7", true, 7},
        {" +5", true, 5},
        {"-1", true, -1},
        {"256", true, 256},
        {"00012", true, 12},
        {"0", true, 0},
        {"-0", true, 0},
        {"2147483647", true, kMax},
        {"-2147483648", true, kMin},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        // hexadecimal after "$", "x" and "0x", either case, sign before the prefix
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0x2A0", true, 672},
        {"0X2a0", true, 672},
        {"$2A0", true, 672},
        {"x1f", true, 31},
        {"X1F", true, 31},
        {"-$10", true, -16},
        {"+0x10", true, 16},
        {"  $0000000001", true, 1},
        {"$7FFFFFFF", true, kMax},
        // hexadecimal is a 32-bit pattern
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, kMin},
        {"-$80000000", true, kMin},
        {"$100000000", false, 0},
        // malformed
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"5 ", false, 0},
        {"5\t", false, 0},
        {"\n7", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"- 5", false, 0},
        {"+-5", false, 0},
        {"$", false, 0},
        {"x", false, 0},
        {"0x", false, 0},
        {"$G", false, 0},
        {"$-1", false, 0},
        {"0x-5", false, 0},
        {"0b1", false, 0},
        {"$ FF", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok);
        // The output is compared on success alone; what a refused text leaves in it is not checked
        // here.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
        // The fallback form must accept exactly the same texts. No row has the value -77, so a
        // fallback cannot pass for a parsed number.
        EXPECT_EQ(StrToIntDef(c.text, -77), c.ok ? c.value : -77);
    }
}

// The unsigned numbers of our options and files: a prefix picks hexadecimal, nothing else may
// stand around the digits, and the bound holds to the last unit.
TEST(TryParseUnsigned, TakesPrefixedHexadecimalOrDecimalUpToItsBound) {
    const struct {
        const char* Text;
        // Inclusive: with a bound of 255 the text 255 passes, and 256 or 0x100 is refused.
        uint64_t Max;
        bool Ok;
        uint64_t Value;
    } cases[] = {
        {"0", 255, true, 0},
        {"255", 255, true, 255},
        {"256", 255, false, 0},
        {"0xff", 255, true, 255},
        {"0XFF", 255, true, 255},
        {"$1F", 255, true, 31},
        {"0x100", 255, false, 0},
        {"4294967295", 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF, false, 0},
        {"0xFFFFFFFF", 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"99999999999999999999999", 0xFFFFFFFF, false, 0},  // beyond 64 bits too
        {"007", 255, true, 7},
        {"", 255, false, 0},
        {"0x", 255, false, 0},
        {"$", 255, false, 0},
        {"x1", 255, false, 0},
        {"+1", 255, false, 0},
        {"-1", 255, false, 0},
        {" 1", 255, false, 0},
        {"1 ", 255, false, 0},
        {"1a", 255, false, 0},
        {"0x-1", 255, false, 0},
        {"0x+1", 255, false, 0},
        {"1.0", 255, false, 0},
    };
    for (const auto& c : cases) {
        // No row yields 12345, so finding it afterwards shows that a refused text left the
        // caller's variable alone.
        uint64_t value = 12345;
        EXPECT_EQ(platform::TryParseUnsigned(c.Text, c.Max, value), c.Ok) << '"' << c.Text << '"';
        EXPECT_EQ(value, c.Ok ? c.Value : 12345u) << '"' << c.Text << '"';
    }
}

// Blanks are tolerated on both sides here, unlike in the integer parsers. Digits on one side of
// the separator are enough (5. or ,5), but an exponent needs digits before it and after its sign.
// With a comma, 1,5E-2 is 1.5 x 0.01 = 0.015. 1e999 does not fit a double and is refused, not
// turned into infinity.
TEST(TryStrToFloat, TakesOnlyTheGivenSeparator) {
    struct Case {
        const char* text;
        char separator;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"9.5", '.', true, 9.5},
        {"9,5", ',', true, 9.5},
        {"9.5", ',', false, 0},
        {"9,5", '.', false, 0},
        {"  -1,25\t ", ',', true, -1.25},
        {"+3", '.', true, 3},
        {"42", ',', true, 42},
        {"5.", '.', true, 5},
        {".5", '.', true, 0.5},
        {",5", ',', true, 0.5},
        {"-,5", ',', true, -0.5},
        {"1e3", '.', true, 1000},
        {"1,5E-2", ',', true, 0.015},
        {"2e+2", '.', true, 200},
        {"0.000123456", '.', true, 0.000123456},
        {"", '.', false, 0},
        {"  ", ',', false, 0},
        {".", '.', false, 0},
        {"-", '.', false, 0},
        {"1e", '.', false, 0},
        {"1e+", '.', false, 0},
        {"e5", '.', false, 0},
        {".e5", '.', false, 0},
        {"1.2.3", '.', false, 0},
        {"1,2,3", ',', false, 0},
        {"1..5", '.', false, 0},
        {"1 000", '.', false, 0},
        {"- 1", '.', false, 0},
        {"12a", '.', false, 0},
        {"0x10", '.', false, 0},
        {"nan", '.', false, 0},
        {"inf", '.', false, 0},
        {"1e999", '.', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" separator '" + c.separator + "'");
        double value = 0;
        EXPECT_EQ(TryStrToFloat(c.text, value, c.separator), c.ok);
        if (c.ok) {
            // Allows a few units in the last place, since decimals such as 0.015 have no exact
            // binary form.
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

// The C library's strtod takes its decimal mark from LC_NUMERIC, so under a comma locale it would
// stop at the point in 9.25. The parser has to go by its argument even then.
TEST(TryStrToFloat, DoesNotDependOnTheProcessLocale) {
    NumericLocale comma(kCommaLocale);
    if (!comma.Ok()) GTEST_SKIP() << kCommaLocale << " is not installed";
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("9.25", value, '.'));
    EXPECT_DOUBLE_EQ(value, 9.25);
    EXPECT_FALSE(TryStrToFloat("9,25", value, '.'));
}

TEST(LocaleDecimalSeparator, FollowsLcNumeric) {
    {
        // The inner block destroys this object before the comma locale is set, so the two switches
        // do not overlap.
        NumericLocale c("C");
        ASSERT_TRUE(c.Ok());
        EXPECT_EQ(LocaleDecimalSeparator(), '.');
    }
    NumericLocale comma(kCommaLocale);
    if (!comma.Ok()) GTEST_SKIP() << kCommaLocale << " is not installed";
    EXPECT_EQ(LocaleDecimalSeparator(), ',');
}

// The order of the two roundings shows in the result. 12345.678 becomes 12346 at five digits, and
// the decimals are then filled with zeros. 2.675 is stored slightly below its written value, so
// rounding straight to two decimals would give 2.67; the first step makes it 2.6750 and the second
// 2.68.
TEST(FormatFixed, RoundsToPrecisionThenToDecimals) {
    struct Case {
        double value;
        int precision;
        int digits;
        char separator;
        const char* expected;
    };
    // Exponent notation is chosen after the first rounding: 99999.5 becomes 100000, six integer
    // digits, and is written 1.0000E+05, while 99999.4 stays at 99999.0. The mantissa then shows
    // as many digits as the precision, whatever decimals were asked for. A negative decimal count
    // acts as zero.
    const Case cases[] = {
        // rounding to five significant digits, then to the decimals, half away from zero
        {9.4567, 5, 2, '.', "9.46"},
        {12345.678, 5, 3, '.', "12346.000"},
        {1.2345678, 5, 7, '.', "1.2346000"},
        {9.99996, 5, 3, '.', "10.000"},
        {0.125, 2, 3, '.', "0.130"},
        {2.675, 5, 2, '.', "2.68"},
        {0.000123456, 5, 3, '.', "0.000"},
        {0.00056, 5, 3, '.', "0.001"},
        {1e-20, 5, 2, '.', "0.00"},
        {0.0, 5, 2, '.', "0.00"},
        // negative values; nothing that rounds to zero has a sign
        {-10, 5, 3, '.', "-10.000"},
        {-9.4567, 5, 2, '.', "-9.46"},
        {-0.0004, 5, 3, '.', "0.000"},
        {-0.0, 5, 2, '.', "0.00"},
        // no decimals
        {2.5, 5, 0, '.', "3"},
        {-2.5, 5, 0, '.', "-3"},
        {-0.5, 5, 0, '.', "-1"},
        {0.4, 5, 0, '.', "0"},
        {-0.4, 5, 0, '.', "0"},
        {1234.5, 5, 0, '.', "1235"},
        {12345, 5, 0, '.', "12345"},
        {12.5, 5, -1, '.', "13"},
        // more integer digits than the precision: exponent notation
        {123456.0, 5, 2, '.', "1.2346E+05"},
        {-123456.0, 5, 2, '.', "-1.2346E+05"},
        {99999.5, 5, 1, '.', "1.0000E+05"},
        {99999.4, 5, 1, '.', "99999.0"},
        {1e20, 5, 2, '.', "1.0000E+20"},
        {1.5e123, 5, 2, ',', "1,5000E+123"},
        // the separator
        {1.23456, 5, 4, ',', "1,2346"},
        {-0.5, 5, 3, ',', "-0,500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + " precision " +
                     std::to_string(c.precision) + " digits " + std::to_string(c.digits));
        EXPECT_EQ(FormatFixed(c.value, c.precision, c.digits, c.separator), c.expected);
    }
}

TEST(FormatFixed, WritesValuesThatAreNotNumbers) {
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 5, 2, '.'), "NAN");
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 5, 2, '.'), "INF");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 5, 2, '.'), "-INF");
}
