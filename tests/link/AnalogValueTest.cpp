// An analog input's value as the live window shows it, and a pass over the inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link/AinPass.h"
#include "link/AnalogValue.h"
#include "protocol/ModuleCommands.h"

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

// A pass over the inputs: the requests it makes (each sending the bytes the one before
// returned), the inputs it reads, and where a failed input ends it or not.
TEST(AinPass, ReadsTheInputsAskedForAndStopsOrGoesOnAtAFailure) {
    const struct {
        const char* name;
        uint8_t inputs;
        int failing;  // the input whose request fails; -1: none
        rqlink::AinFailure failure;
        std::string requested;  // "channel:B0 " per request
        uint8_t read;
    } cases[] = {
        {"all", 0x3F, -1, rqlink::AinFailure::EndsThePass, "0:00 1:a0 2:a1 3:a2 4:a3 5:a4 ", 0x3F},
        {"some", 0x25, -1, rqlink::AinFailure::EndsThePass, "0:00 2:a0 5:a2 ", 0x25},
        {"ends", 0x3F, 2, rqlink::AinFailure::EndsThePass, "0:00 1:a0 2:a1 ", 0x03},
        {"goes on", 0x3F, 2, rqlink::AinFailure::GoesOn, "0:00 1:a0 2:a1 3:a1 4:a3 5:a4 ", 0x3B},
    };
    const std::array<const char*, rqlink::kAinInputCount> units = {"V", "V", "mA", "%", "V", "V"};
    for (const auto& c : cases) {
        std::string requested;
        const auto call = [&](uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b) {
            EXPECT_EQ(command, ReadChannel) << c.name;
            char text[8];
            std::snprintf(text, sizeof text, "%d:%02x ", channel, b[0]);
            requested += text;
            if (channel == c.failing) return uint8_t{3};
            // B0 counts the replies; 250 with two decimals is 2.50, in mA 250 A read as mA.
            b = {static_cast<uint8_t>(0xA0 + channel), 250, 0, 0, 2};
            return uint8_t{0};
        };
        const rqlink::AinPassResult pass = rqlink::ReadAinPass(call, units, c.inputs, c.failure);
        EXPECT_EQ(requested, c.requested) << c.name;
        EXPECT_EQ(pass.Read, c.read) << c.name;
        EXPECT_EQ(pass.FailedInput, c.failing) << c.name;
        if (c.failing >= 0) {
            EXPECT_EQ(pass.Results[static_cast<std::size_t>(c.failing)], 3) << c.name;
        }
        for (int i = 0; i < rqlink::kAinInputCount; ++i) {
            if (((c.read >> i) & 1) == 0) continue;
            EXPECT_EQ(rqlink::AinValueText(pass.Values[static_cast<std::size_t>(i)], '.'),
                      std::string(i == 2 ? "2500.000" : "2.50"))
                << c.name << " AIN" << i;
        }
    }
}
