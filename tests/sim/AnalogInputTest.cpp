// Measured values: every range and unit, limits, the calibration constant of the active
// range, and the encoding, each checked by decoding the reply as the program does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "link/Dekl.h"
#include "sim/AnalogInput.h"
#include "tests/sim/ModelRequests.h"

namespace {

using simtest::Ask;
using simtest::Make;

// Uses the program's own decoder, so a reading passes when the program would show the right value,
// not merely when the bytes look plausible.
double Decode(const std::array<uint8_t, 4>& d) {
    return DecodeValue(d[0], d[1], d[2], d[3]);
}

struct ReadingCase {
    const char* What;
    // For example 22 is 6 + 16: range 6, shown in percent.
    uint8_t Config;    // range code + 16 x percent
    double Physical;   // volts or amperes
    uint8_t Constant;  // calibration constant of the active range
    // Already rounded to Decimals, after limiting and calibration.
    double Expected;
    int Decimals;
};
void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.What;
}

class AnalogReading : public testing::TestWithParam<ReadingCase> {};

// Each row runs on every input with a fresh model, so neither a constant nor a range left by the
// previous input can affect the result.
TEST_P(AnalogReading, DecodesToTheMeasuredValue) {
    const ReadingCase& c = GetParam();
    for (int input = 0; input < sim::kAnalogInputs; ++input) {
        sim::ModuleModel model;
        model.SetConfigByte(static_cast<uint8_t>(input), c.Config);
        // The low four bits alone pick the range, so percent and unused bits must be masked off
        // first: 0xF6 gives 6, a current range. Codes from 5 up take their constant from the block
        // at 26, lower ones from the block at 20, one address per input.
        const bool current = (c.Config & 0x0F) >= 5;
        model.SetConfigByte(static_cast<uint8_t>((current ? 26 : 20) + input), c.Constant);
        model.SetAnalogInput(input, c.Physical);
        const sim::Reply reply = Ask(model, Make(ReadChannel, static_cast<uint8_t>(input)));
        ASSERT_EQ(reply.Status, sim::StatusOk);
        // The tolerance covers floating-point noise only. The finest reading steps by 0.0001, so
        // an answer one count off still fails.
        EXPECT_NEAR(Decode(reply.Data), c.Expected, 1e-12) << "input " << input;
        EXPECT_EQ(reply.Data[3] & 0x7F, c.Decimals) << "input " << input;
    }
}

// The input is limited to its range first and scaled by the constant afterwards, so 10.0 V with
// constant 123 reads 10 x 1.1201 = 11.20, above full scale. Constants are signed bytes: 0xF5 is
// -11, and 9.6 x (1 - 11/1024) = 9.497 reads 9.50. Percent on 4 to 20 mA counts from 4 mA, so 12
// mA is 8/16 = 50 % and an open loop is -4/16 = -25 %.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AnalogReading,
    testing::Values(ReadingCase{"pm10V", 0, 9.4, 0, 9.40, 2},
                    ReadingCase{"pm10V_negative", 0, -3.333, 0, -3.33, 2},
                    ReadingCase{"pm10V_zero", 0, 0.0, 0, 0.0, 2},
                    ReadingCase{"pm10V_limit_high", 0, 12.0, 0, 10.0, 2},
                    ReadingCase{"pm10V_limit_low", 0, -50.0, 0, -10.0, 2},
                    ReadingCase{"pm5V", 1, 4.5, 0, 4.50, 2},
                    ReadingCase{"pm5V_limit", 1, 9.4, 0, 5.0, 2},
                    ReadingCase{"pm2V", 2, -1.234, 0, -1.23, 2},
                    ReadingCase{"pm1V", 3, 0.5678, 0, 0.568, 3},
                    ReadingCase{"pm0_5V", 4, -0.25, 0, -0.250, 3},
                    ReadingCase{"pm0_5V_limit", 4, 1.0, 0, 0.5, 3},
                    ReadingCase{"mA0_20", 5, 0.0184, 0, 0.0184, 4},
                    ReadingCase{"mA0_20_limit_high", 5, 0.025, 0, 0.0200, 4},
                    ReadingCase{"mA0_20_limit_low", 5, -0.001, 0, 0.0, 4},
                    ReadingCase{"mA4_20", 6, 0.012, 0, 0.0120, 4},
                    ReadingCase{"percent_pm10V", 16, 5.0, 0, 50.0, 1},
                    ReadingCase{"percent_pm10V_negative", 16, -10.0, 0, -100.0, 1},
                    ReadingCase{"percent_pm0_5V", 20, 0.125, 0, 25.0, 1},
                    ReadingCase{"percent_0_20mA", 21, 0.010, 0, 50.0, 1},
                    ReadingCase{"percent_4_20mA", 22, 0.012, 0, 50.0, 1},
                    ReadingCase{"percent_4_20mA_at_4mA", 22, 0.004, 0, 0.0, 1},
                    ReadingCase{"percent_4_20mA_open_loop", 22, 0.0, 0, -25.0, 1},
                    // The constant scales the measured value by 1 + k/1024.
                    ReadingCase{"calibrated_plus_11", 0, 9.4, 11, 9.50, 2},
                    ReadingCase{"calibrated_minus_11", 0, 9.6, 0xF5, 9.50, 2},
                    ReadingCase{"calibrated_plus_123", 0, 8.0, 123, 8.96, 2},
                    ReadingCase{"calibrated_minus_128", 0, 8.0, 0x80, 7.0, 2},
                    ReadingCase{"calibrated_pm1V", 3, 0.5, 0xF5, 0.495, 3},
                    ReadingCase{"calibrated_current", 5, 0.0184, 6, 0.0185, 4},
                    ReadingCase{"calibrated_percent", 16, 5.0, 102, 55.0, 1},
                    ReadingCase{"calibrated_beyond_full_scale", 0, 10.0, 123, 11.20, 2},
                    // Bits 5-7 do not change the range or unit.
                    ReadingCase{"unused_bits", 0xE0, 9.4, 0, 9.40, 2},
                    ReadingCase{"unused_bits_percent", 0xF6, 0.012, 0, 50.0, 1},
                    // A range code the module does not know measures nothing.
                    ReadingCase{"range_7", 7, 9.4, 0, 0.0, 0},
                    ReadingCase{"range_15_percent", 31, 9.4, 0, 0.0, 0}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return info.param.What; });

// The voltage constants differ from input to input, so using a neighbour's would show: constant 4
// gives 10.0 x (1 + 4/1024) = 10.04, while 3 would give 10.03 and 5 would give 10.05.
TEST(AnalogReading, EachRangeKindUsesItsOwnConstant) {
    sim::ModuleModel model;
    for (int input = 0; input < sim::kAnalogInputs; ++input) {
        model.SetConfigByte(static_cast<uint8_t>(20 + input), static_cast<uint8_t>(input + 1));
        // 156 as a signed byte is -100, far enough from the voltage constants that mixing up the
        // two blocks changes the reading.
        model.SetConfigByte(static_cast<uint8_t>(26 + input), static_cast<uint8_t>(256 - 100));
    }
    model.SetAnalogInput(3, 10.0);
    model.SetConfigByte(3, 0);  // voltage: constant 4 at address 23
    EXPECT_NEAR(Decode(Ask(model, Make(ReadChannel, 3)).Data), 10.04, 1e-12);
    // The same input now carries amperes. 0.0200 x (1 - 100/1024) = 0.01805 reads 0.0180; the
    // voltage constant would have given 0.0201.
    model.SetAnalogInput(3, 0.0200);
    model.SetConfigByte(3, 5);  // current: constant -100 at address 29
    EXPECT_NEAR(Decode(Ask(model, Make(ReadChannel, 3)).Data), 0.0180, 1e-12);
}

TEST(AnalogReading, InputsBeyondTheMeasuredCountReadZero) {
    sim::ModuleModel model;
    for (int input = 0; input < sim::kAnalogInputs; ++input) model.SetAnalogInput(input, 1.0);
    // Address 16 holds the number of measured inputs. With 4, inputs 0 to 3 are measured and the
    // rest answer zero with a good status, not an error.
    model.SetConfigByte(16, 4);
    for (uint8_t input = 0; input < sim::kAnalogInputs; ++input) {
        const sim::Reply reply = Ask(model, Make(ReadChannel, input));
        EXPECT_EQ(reply.Status, sim::StatusOk);
        EXPECT_EQ(Decode(reply.Data), input < 4 ? 1.0 : 0.0) << int{input};
        EXPECT_EQ(reply.Data[3], 2) << int{input};  // still in the range's decimals
    }
}

TEST(AnalogReading, RequestBytesDoNotMatter) {
    // The live window sends the bytes of its previous reply along; they must not count.
    sim::ModuleModel model;
    model.SetAnalogInput(2, -7.5);
    // These bytes travel beside the input number, and one more is changed below; the reading must
    // still be the plain -7.5.
    sim::Request request = Make(ReadChannel, 2, 0xAC, 0x03, 0x80, 0x02);
    request.B[0] = 0x33;
    EXPECT_NEAR(Decode(Ask(model, request).Data), -7.5, 1e-12);
}

// After a calibration the reading lies within one count of its last decimal of the value
// entered, as the calibration window computes the constant (ties to even).
struct CalibrationCase {
    uint8_t Range;
    double Entered;  // volts or amperes
    double Physical;
};
void PrintTo(const CalibrationCase& c, std::ostream* os) {
    *os << "range " << int{c.Range} << " entered " << c.Entered << " physical " << c.Physical;
}

class AnalogCalibration : public testing::TestWithParam<CalibrationCase> {};

TEST_P(AnalogCalibration, CalibratedReadingWithinOneCount) {
    const CalibrationCase& c = GetParam();
    sim::ModuleModel model;
    // Input 0 is used throughout, so the first address of each block is the right one. The points
    // carry no percent bit, so the range needs no mask.
    const uint8_t address = c.Range >= 5 ? 26 : 20;
    model.SetConfigByte(0, c.Range);
    model.SetAnalogInput(0, c.Physical);
    const sim::Reply before = Ask(model, Make(ReadChannel, 0));
    const double ratio = c.Entered / Decode(before.Data);
    // Keeps k within -123 to 123, which fits the signed byte it is stored in. A zero reading would
    // make the ratio infinite and stops here too.
    ASSERT_TRUE(ratio > 0.88 && ratio < 1.12);
    const int k = static_cast<int>(std::nearbyint((ratio - 1) * 1024));
    model.SetConfigByte(address, static_cast<uint8_t>(k));
    const sim::Reply after = Ask(model, Make(ReadChannel, 0));
    const double count = std::pow(10.0, -(after.Data[3] & 0x7F));
    // One count is enough: at 10 V, half a step of k is about 0.0049 and rounding the reading adds
    // at most 0.005, together under 0.01. The tiny factor absorbs floating-point error when the
    // difference is exactly one count.
    EXPECT_LE(std::fabs(Decode(after.Data) - c.Entered), count * (1 + 1e-9))
        << "k " << k << " reading " << Decode(after.Data);
}

// Some points sit near the ends of the allowed ratio: 8.93 entered as 10.0 gives 1.1198 and k 123,
// and the reading becomes 10.00.
INSTANTIATE_TEST_SUITE_P(
    Points, AnalogCalibration,
    testing::Values(CalibrationCase{0, 9.5, 9.4}, CalibrationCase{0, 9.5, 9.6},
                    CalibrationCase{0, 10.0, 8.93}, CalibrationCase{0, 9.0, 10.0},
                    CalibrationCase{0, 10.0, 9.99}, CalibrationCase{5, 0.0185, 0.0184},
                    CalibrationCase{5, 0.0200, 0.0179}, CalibrationCase{5, 0.0180, 0.0200},
                    CalibrationCase{6, 0.0193, 0.0198}));

// The value times ten to the power of Decimals is stored as a 23-bit magnitude, low byte first,
// with the sign in the top bit of the third byte and the decimals in the fourth. -10.0 with 3
// decimals is 10000 = 0x2710, hence 0x10, 0x27, 0x80, 3.
struct EncodeCase {
    double Value;
    int Decimals;
    std::array<uint8_t, 4> Bytes;
};
void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.Value << " with " << c.Decimals << " decimals";
}

class ValueEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(ValueEncoding, Bytes) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(sim::EncodeValue(c.Value, c.Decimals), c.Bytes);
}

// Magnitudes stop at 8388607, with the sign kept, and infinity ends there as well, while a NaN
// becomes zero. Decimals stop at 127: asking for 200 stores 0x7F, and 1.0 scaled that far fills
// the magnitude.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueEncoding,
    testing::Values(EncodeCase{-10.0, 3, {0x10, 0x27, 0x80, 3}},
                    EncodeCase{8388607.0, 0, {0xFF, 0xFF, 0x7F, 0}},
                    EncodeCase{9e9, 0, {0xFF, 0xFF, 0x7F, 0}},  // limited to 23 bits
                    EncodeCase{-9e9, 2, {0xFF, 0xFF, 0xFF, 2}}, EncodeCase{0.5, 1, {5, 0, 0, 1}},
                    EncodeCase{-0.0001, 2, {0, 0, 0, 2}},  // rounds to 0: no sign
                    EncodeCase{0.125, 2, {13, 0, 0, 2}},   // half away from zero
                    EncodeCase{std::numeric_limits<double>::quiet_NaN(), 2, {0, 0, 0, 2}},
                    EncodeCase{std::numeric_limits<double>::infinity(), 0, {0xFF, 0xFF, 0x7F, 0}},
                    EncodeCase{1.0, 200, {0xFF, 0xFF, 0x7F, 0x7F}}));

// Comparisons with NaN are false, so it could slip through a plain range limit. It must reach the
// caller as an ordinary zero.
TEST(AnalogReading, NonFinitePhysicalValueReadsZero) {
    sim::ModuleModel model;
    model.SetAnalogInput(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Decode(Ask(model, Make(ReadChannel, 0)).Data), 0.0);
}

}  // namespace
