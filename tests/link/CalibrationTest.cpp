// The arithmetic of the constant: its address, the plausibility window and the rounding.
#include <gtest/gtest.h>

#include "link/Calibration.h"

namespace {

TEST(CalibrationConstant, AddressOfEachInputAndRangeKind) {
    const struct {
        uint8_t input;
        RangeKind kind;
        uint8_t address;
    } cases[] = {{0, RangeKind::Voltage, 20},
                 {5, RangeKind::Voltage, 25},
                 {0, RangeKind::Current, 26},
                 {3, RangeKind::Current, 29},
                 {5, RangeKind::Current, 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(CalibrationConstantAddress(c.input, c.kind), c.address) << int(c.input);
    }
}

TEST(CalibrationConstant, RatioWindowExcludesBothBounds) {
    const struct {
        double ratio;
        bool plausible;
    } cases[] = {{0.88, false}, {0.8799, false}, {0.8801, true}, {1.0, true},  {1.1199, true},
                 {1.12, false}, {1.1201, false}, {0.0, false},   {-1.0, false}};
    for (const auto& c : cases) EXPECT_EQ(RatioPlausible(c.ratio), c.plausible) << c.ratio;
}

TEST(CalibrationConstant, RoundsHalvesToEven) {
    const struct {
        double value;
        double rounded;
    } cases[] = {{0.5, 0.0},        {1.5, 2.0},      {2.5, 2.0},  {-0.5, 0.0},   {-1.5, -2.0},
                 {-2.5, -2.0},      {0.49, 0.0},     {0.51, 1.0}, {-0.51, -1.0}, {10.89, 11.0},
                 {-122.78, -123.0}, {122.78, 123.0}, {7.0, 7.0}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfToEven(c.value), c.rounded) << c.value;
}

TEST(CalibrationConstant, ByteIsTwosComplementOfTheRoundedDeviation) {
    const struct {
        double ratio;
        uint8_t byte;
    } cases[] = {
        {9.5 / 9.4, 11},         {9.5 / 9.6, 245},      {18.5 / 18.4, 6},
        {0.8801, 133},           {1.1199, 123},         {1.0, 0},
        {1.0 + 0.5 / 1024, 0},   {1.0 + 1.5 / 1024, 2}, {1.0 - 0.5 / 1024, 0},
        {1.0 - 1.5 / 1024, 254},
    };
    for (const auto& c : cases) EXPECT_EQ(CalibrationConstantByte(c.ratio), c.byte) << c.ratio;
}

}  // namespace
