// The arithmetic of the constant: its address, the plausibility window and the rounding.
#include <gtest/gtest.h>

#include "link/Calibration.h"

namespace {

// The voltage constant of an input lies at 20 plus its number and the current constant at 26 plus
// it: input 3 in current gives 29. The two blocks adjoin, voltage ending at 25 for input 5, so an
// input number above 5 would land on a current constant.
TEST(CalibrationConstant, AddressOfEachInputAndRangeKind) {
    const struct {
        uint8_t input;
        rqlink::RangeKind kind;
        uint8_t address;
    } cases[] = {{0, rqlink::RangeKind::Voltage, 20},
                 {5, rqlink::RangeKind::Voltage, 25},
                 {0, rqlink::RangeKind::Current, 26},
                 {3, rqlink::RangeKind::Current, 29},
                 {5, rqlink::RangeKind::Current, 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(rqlink::CalibrationConstantAddress(c.input, c.kind), c.address) << int(c.input);
    }
}

// A ratio passes only strictly between 0.88 and 1.12. The window also bounds the stored constant:
// 0.12 * 1024 is 122.88, so a ratio that passes rounds to at most 123 either way and fits a signed
// byte.
TEST(CalibrationConstant, RatioWindowExcludesBothBounds) {
    const struct {
        double ratio;
        bool plausible;
    } cases[] = {{0.88, false}, {0.8799, false}, {0.8801, true}, {1.0, true},  {1.1199, true},
                 {1.12, false}, {1.1201, false}, {0.0, false},   {-1.0, false}};
    for (const auto& c : cases) EXPECT_EQ(rqlink::RatioPlausible(c.ratio), c.plausible) << c.ratio;
}

// The ratio is the entered value over the reading, 9.5 / 10.0 = 0.95. A zero reading gives no
// ratio instead of a division by zero, and a quotient outside the plausibility window gives none
// either.
TEST(CalibrationConstant, ARatioOnlyForAReadingThatIsNotZeroAndNotTooFarOff) {
    EXPECT_FALSE(rqlink::CalibrationRatio(9.5, 0.0));
    EXPECT_FALSE(rqlink::CalibrationRatio(9.5, 5.0));   // 1.9: miswired rather than off in gain
    EXPECT_FALSE(rqlink::CalibrationRatio(9.5, -9.5));  // a reversed input
    // This has to be an ASSERT: the next line dereferences the result, which is undefined when it
    // holds no ratio.
    ASSERT_TRUE(rqlink::CalibrationRatio(9.5, 10.0));
    EXPECT_DOUBLE_EQ(*rqlink::CalibrationRatio(9.5, 10.0), 0.95);
}

// Halves are where this differs from std::round, which would give 1 for 0.5 and 3 for 2.5. A
// result of -0.0 for -0.5 also passes, since it compares equal to 0.0.
TEST(CalibrationConstant, RoundsHalvesToEven) {
    const struct {
        double value;
        double rounded;
    } cases[] = {{0.5, 0.0},        {1.5, 2.0},      {2.5, 2.0},  {-0.5, 0.0},   {-1.5, -2.0},
                 {-2.5, -2.0},      {0.49, 0.0},     {0.51, 1.0}, {-0.51, -1.0}, {10.89, 11.0},
                 {-122.78, -123.0}, {122.78, 123.0}, {7.0, 7.0}};
    for (const auto& c : cases) EXPECT_EQ(rqlink::RoundHalfToEven(c.value), c.rounded) << c.value;
}

// The byte is (ratio - 1) * 1024, rounded and taken modulo 256. For 9.5 / 9.6 that is -10.67,
// rounded to -11 and stored as 245. The rows built from 0.5 / 1024 and 1.5 / 1024 are exact in
// binary, so they reach the rounding as true halves.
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
    for (const auto& c : cases)
        EXPECT_EQ(rqlink::CalibrationConstantByte(c.ratio), c.byte) << c.ratio;
}

// Bytes from 128 up stand for the byte minus 256, so 245 reads as -11.
TEST(CalibrationConstant, StoredByteReadsBackAsItsSignedValue) {
    const struct {
        uint8_t stored;
        int value;
    } cases[] = {{0, 0},      {11, 11},    {123, 123}, {127, 127},
                 {128, -128}, {133, -123}, {245, -11}, {255, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(rqlink::CalibrationConstantValue(c.stored), c.value) << int(c.stored);
        // The gain it corrects by, and back to the byte the calibration would store for it.
        EXPECT_DOUBLE_EQ(rqlink::CalibrationGainCorrection(c.stored), c.value / 1024.0);
        // The way back is checked only for the values a plausible ratio can produce; 127 and -128
        // can be stored in the byte but lie beyond that window.
        if (c.value >= -123 && c.value <= 123) {
            EXPECT_EQ(
                rqlink::CalibrationConstantByte(1.0 + rqlink::CalibrationGainCorrection(c.stored)),
                c.stored);
        }
    }
}

// Both bounds are inclusive, and the kind selects the upper one: 10 for voltage, 25 for current.
// Hence 18.5 is refused as a voltage although it lies below the limit for current.
TEST(Calibration, EnteredValuesWithinBothBoundsAreAccepted) {
    const struct {
        rqlink::RangeKind kind;
        double value;
        bool accepted;
    } cases[] = {
        {rqlink::RangeKind::Voltage, 5.0, true},   {rqlink::RangeKind::Voltage, 1.0, true},
        {rqlink::RangeKind::Voltage, 10.0, true},  {rqlink::RangeKind::Voltage, 0.5, false},
        {rqlink::RangeKind::Voltage, 10.5, false}, {rqlink::RangeKind::Voltage, 18.5, false},
        {rqlink::RangeKind::Current, 1.0, true},   {rqlink::RangeKind::Current, 25.0, true},
        {rqlink::RangeKind::Current, 25.5, false}, {rqlink::RangeKind::Current, 0.99, false}};
    for (const auto& c : cases)
        EXPECT_EQ(rqlink::EnteredValueAccepted(c.kind, c.value), c.accepted) << c.value;
}

// The order of the two writes is part of the contract: element 0 sets the range at the address
// equal to the input number, element 1 zeroes the constant belonging to that kind. A zero constant
// means a gain correction of 0.
TEST(Calibration, StartSetsTheRangeThenClearsTheConstant) {
    const auto voltage = rqlink::CalibrationStartWrites(2, rqlink::RangeKind::Voltage);
    EXPECT_EQ(voltage[0].Address, 2);
    EXPECT_EQ(voltage[0].Value, 0);  // "+/- 10V", unit "V, mA"
    EXPECT_EQ(voltage[1].Address, 22);
    EXPECT_EQ(voltage[1].Value, 0);
    const auto current = rqlink::CalibrationStartWrites(3, rqlink::RangeKind::Current);
    EXPECT_EQ(current[0].Address, 3);
    EXPECT_EQ(current[0].Value, 5);  // "0-20mA", unit "V, mA"
    EXPECT_EQ(current[1].Address, 29);
    EXPECT_EQ(current[1].Value, 0);
    // Currents are entered in milliamperes; the module reports amperes.
    EXPECT_DOUBLE_EQ(rqlink::ReadingInEnteredUnit(rqlink::RangeKind::Current, 0.0184), 18.4);
    EXPECT_DOUBLE_EQ(rqlink::ReadingInEnteredUnit(rqlink::RangeKind::Voltage, 9.4), 9.4);
}

}  // namespace
