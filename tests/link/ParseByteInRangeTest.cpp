/*
 * Runs ParseByteInRange over a table of texts, each with its allowed range and the byte expected
 * or nothing if the text is refused. One parameterised test serves every row, so a new rule needs
 * only a new ParseCase.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/ParseByteInRange.h"
#include "tests/support/CaseNames.h"

namespace {

struct ParseCase {
    std::string Text;
    int32_t Min;
    int32_t Max;
    std::optional<uint8_t> Expected;  // nothing: the text is refused
};
// gtest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class ParseByteInRangeTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseByteInRangeTest, ConvertsOrRefusesLeavingTheByteAlone) {
    const ParseCase& c = GetParam();
    // 0x5A is a marker: a refused text must leave it there, which value_or(0x5A) checks below. In
    // the table, 4294967296 is 2^32, which would wrap to 0 in 32 bits and must be refused.
    uint8_t value = 0x5A;
    const bool ok = rqlink::ParseByteInRange(c.Text, c.Min, c.Max, value);
    ASSERT_EQ(ok, c.Expected.has_value()) << '"' << c.Text << '"';
    EXPECT_EQ(value, c.Expected.value_or(0x5A)) << '"' << c.Text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseByteInRangeTest,
    ::testing::Values(
        // The address field, 0-255.
        ParseCase{"  7", 0, 255, 7}, ParseCase{"$FF", 0, 255, 255}, ParseCase{"", 0, 255, {}},
        ParseCase{"256", 0, 255, {}}, ParseCase{"-1", 0, 255, {}}, ParseCase{"12a", 0, 255, {}},
        ParseCase{"1.5", 0, 255, {}}, ParseCase{"0", 0, 255, 0}, ParseCase{"255", 0, 255, 255},
        ParseCase{"0x10", 0, 255, 16}, ParseCase{"x1f", 0, 255, 31}, ParseCase{"+9", 0, 255, 9},
        ParseCase{"7 ", 0, 255, {}}, ParseCase{"   ", 0, 255, {}},
        ParseCase{"4294967296", 0, 255, {}}, ParseCase{"-0", 0, 255, 0},
        // The number of measured inputs, 1-6.
        ParseCase{"1", 1, 6, 1}, ParseCase{"6", 1, 6, 6}, ParseCase{"0", 1, 6, {}},
        ParseCase{"7", 1, 6, {}}, ParseCase{"abc", 1, 6, {}}, ParseCase{"$6", 1, 6, 6}),
    ByText());

}  // namespace
