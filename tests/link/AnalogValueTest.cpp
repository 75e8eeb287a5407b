// An analog input's value as the live window shows it.
#include <gtest/gtest.h>

#include <string>

#include "link/AnalogValue.h"

namespace {

TEST(AnalogValue, UnitOfTheConfigurationByte) {
    const struct {
        uint8_t config;
        std::string unit;
    } cases[] = {{0, "V"}, {4, "V"},   {5, "mA"}, {6, "mA"}, {7, "mA"},
                 {8, "V"}, {13, "mA"}, {16, "%"}, {21, "%"}, {0x25, "mA"}};
    for (const auto& c : cases) EXPECT_EQ(rqlink::AinUnitText(c.config), c.unit) << int(c.config);
}

TEST(AnalogValue, ValuesAndTheirDecimals) {
    const struct {
        uint8_t b1, b2, b3, b4;
        const char* unit;
        std::string shown;
    } cases[] = {
        {0xC2, 0x01, 0x00, 2, "V", "4.50"},       // 450 with 2 decimals
        {0x10, 0x27, 0x80, 3, "V", "-10.000"},    // sign in bit 7 of B3
        {0xE0, 0x47, 0x00, 6, "mA", "18.400"},    // 0.018400 A in mA, three decimals
        {0xE8, 0x03, 0x00, 0, "%", "1000"},       // no decimals: no separator
        {0x39, 0x30, 0x00, 0x81, "V", "1234.5"},  // bit 7 of the exponent ignored
    };
    for (const auto& c : cases) {
        const rqlink::AinValue value = rqlink::AinValueOf(c.b1, c.b2, c.b3, c.b4, c.unit);
        EXPECT_EQ(rqlink::AinValueText(value, '.'), c.shown) << c.shown;
    }
    EXPECT_EQ(rqlink::AinValueText(rqlink::AinValueOf(0xC2, 0x01, 0x00, 2, "V"), ','), "4,50");
}

TEST(AnalogValue, TheSpanOfEachRangeIsInTheUnitShown) {
    const struct {
        uint8_t Config;
        bool Known;
        double Low, High;
    } cases[] = {
        {0x00, true, -10, 10}, {0x01, true, -5, 5},     {0x02, true, -2, 2},
        {0x03, true, -1, 1},   {0x04, true, -0.5, 0.5}, {0x05, true, 0, 20},
        {0x06, true, 4, 20},   {0x10, true, -100, 100}, {0x14, true, -100, 100},
        {0x15, true, 0, 100},  {0x16, true, 0, 100},    {0x07, false, 0, 0},
        {0x0F, false, 0, 0},   {0x17, false, 0, 0},     {0xE6, true, 4, 20},
    };
    for (const auto& c : cases) {
        rqlink::AinSpan span;
        ASSERT_EQ(rqlink::AinSpanOf(c.Config, span), c.Known) << int(c.Config);
        if (!c.Known) continue;
        EXPECT_DOUBLE_EQ(span.Low, c.Low) << int(c.Config);
        EXPECT_DOUBLE_EQ(span.High, c.High) << int(c.Config);
    }
}

}  // namespace
