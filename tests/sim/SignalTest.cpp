// Inputs that move by themselves: the shapes over time, their text, the walking bit and the
// counter, and the model answering with the value of the moment (on a clock the test turns).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "sim/Signal.h"
#include "tests/sim/ModelRequests.h"

namespace {

using sim::AnalogSignal;
using sim::DigitalMotion;
using sim::SignalShape;
using simtest::Ask;
using simtest::Make;

// Takes the numbers in the order the text form has them, shape:amplitude:period:offset, so a call
// here and a string such as "sine:5:20:2.5" can be compared side by side.
AnalogSignal Signal(SignalShape shape, double amplitude, double period, double offset) {
    AnalogSignal s;
    s.Shape = shape;
    s.Amplitude = amplitude;
    s.Period = period;
    s.Offset = offset;
    return s;
}

struct ValueCase {
    AnalogSignal Signal;
    double Seconds;
    double Expected;
};

TEST(AnalogSignalValue, ShapesOverOnePeriodAndTheNext) {
    // The sine swings the amplitude either side of the offset: a quarter period in (5 of 20 s)
    // gives 1 + 5 = 6, three quarters gives 1 - 5 = -4.
    const AnalogSignal sine = Signal(SignalShape::Sine, 5, 20, 1);
    // The ramp climbs from offset - amplitude to offset + amplitude, 0.004 to 0.020. At 29.97 s it
    // has done 0.999 of the way: 0.004 + 0.999 * 0.016 = 0.019984.
    const AnalogSignal ramp = Signal(SignalShape::Ramp, 0.008, 30, 0.012);
    const ValueCase cases[] = {
        {sim::ConstantSignal(-3.5), 0, -3.5},
        {sim::ConstantSignal(-3.5), 1e6, -3.5},
        {sine, 0, 1},  // starts at its offset, rising
        {sine, 5, 6},
        {sine, 10, 1},
        {sine, 15, -4},
        {sine, 25, 6},  // the next period repeats the first
        {ramp, 0, 0.004},
        {ramp, 15, 0.012},
        {ramp, 29.97, 0.019984},
        {ramp, 30, 0.004},  // drops back to the bottom
        {ramp, 45, 0.012},
    };
    for (const ValueCase& c : cases) {
        // A tolerance is needed because the sine at half a period is computed from a rounded pi
        // and does not land exactly on the offset.
        EXPECT_NEAR(sim::SignalValue(c.Signal, c.Seconds), c.Expected, 1e-9)
            << sim::AnalogSignalText(c.Signal) << " at " << c.Seconds << " s";
    }
}

TEST(AnalogSignalValue, NoiseHoldsAPeriodStaysInItsBandAndDiffersByInput) {
    const AnalogSignal noise = Signal(SignalShape::Noise, 0.5, 0.2, 3);
    std::set<double> seen;
    for (int step = 0; step < 200; ++step) {
        // Sampling 1 ms past the step edge keeps rounding in step * 0.2 from moving the sample
        // into the neighbouring step; 0.19 s later is still inside the same 0.2 s.
        const double start = step * 0.2 + 0.001;
        const double value = sim::SignalValue(noise, start, 4);
        EXPECT_GE(value, 2.5);
        EXPECT_LE(value, 3.5);
        EXPECT_EQ(sim::SignalValue(noise, start + 0.19, 4), value) << step;
        EXPECT_EQ(sim::SignalValue(noise, start, 4), value);  // the same for every reader
        seen.insert(value);
    }
    // A few equal values among the 200 steps are tolerated, but a short repeating sequence would
    // fail.
    EXPECT_GT(seen.size(), 190u);
    // It spreads over the band, not a corner of it.
    EXPECT_LT(*seen.begin(), 2.6);
    EXPECT_GT(*seen.rbegin(), 3.4);
    int same = 0;
    for (int step = 0; step < 50; ++step) {
        // Both inputs are asked at the identical time, so a rounded step edge affects them alike
        // and only the input number can make the values differ.
        same += sim::SignalValue(noise, step * 0.2, 0) == sim::SignalValue(noise, step * 0.2, 1);
    }
    EXPECT_LT(same, 3);
}

TEST(AnalogSignalText, ParsesWhatItWritesAndRefusesTheRest) {
    struct Case {
        const char* Text;
        bool Ok;
        AnalogSignal Expected;
    };
    // The offset may be left out and is then 0, and a negative amplitude is accepted. The period
    // must be finite and above zero, and each field that a colon announces must hold a number.
    const Case cases[] = {
        {"9.4", true, sim::ConstantSignal(9.4)},
        {"-0.0184", true, sim::ConstantSignal(-0.0184)},
        {"sine:5:20", true, Signal(SignalShape::Sine, 5, 20, 0)},
        {"sine:5:20:2.5", true, Signal(SignalShape::Sine, 5, 20, 2.5)},
        {"ramp:0.008:30:0.012", true, Signal(SignalShape::Ramp, 0.008, 30, 0.012)},
        {"noise:0.1:0.5:-1", true, Signal(SignalShape::Noise, 0.1, 0.5, -1)},
        {"sine:-5:0.01", true, Signal(SignalShape::Sine, -5, 0.01, 0)},
        {"sine:5", false, {}},
        {"sine:5:0", false, {}},
        {"sine:5:-1", false, {}},
        {"sine:5:20:1:2", false, {}},
        {"sine::20", false, {}},
        {"sine:5:20:", false, {}},
        {"square:5:20", false, {}},
        {"Sine:5:20", false, {}},
        {"sine:5,0:20", false, {}},
        {"sine:inf:20", false, {}},
        {"sine:5:nan", false, {}},
        {"1,5", false, {}},
        {"", false, {}},
        {":", false, {}},
    };
    for (const Case& c : cases) {
        // Starts from values no case expects, so a field left unwritten on success, such as the
        // omitted offset in "sine:5:20", shows up as a stray 7.
        AnalogSignal parsed = Signal(SignalShape::Noise, 7, 7, 7);
        const AnalogSignal before = parsed;
        ASSERT_EQ(sim::ParseAnalogSignal(c.Text, parsed), c.Ok) << c.Text;
        if (!c.Ok) {
            EXPECT_EQ(parsed, before) << c.Text;  // a refused text changes nothing
            continue;
        }
        EXPECT_EQ(parsed, c.Expected) << c.Text;
        AnalogSignal again;
        // The written text must carry enough digits to give back exactly the same doubles, since
        // the comparison below has no tolerance.
        ASSERT_TRUE(sim::ParseAnalogSignal(sim::AnalogSignalText(parsed), again))
            << sim::AnalogSignalText(parsed);
        EXPECT_EQ(again, parsed) << sim::AnalogSignalText(parsed);
    }
}

TEST(DigitalPattern, WalkAndCountStepByStep) {
    struct Case {
        DigitalMotion Motion;
        double Seconds;  // with a period of 0.5 s
        uint32_t Expected;
    };
    // The step is the number of whole periods elapsed: 2.6 s / 0.5 s = 5.2 counts as 5. Walk sets
    // the bit numbered step modulo 32, Count gives the step itself modulo 2^32, so the step has to
    // be held in something wider than 32 bits.
    const Case cases[] = {
        {DigitalMotion::None, 7, 0},
        {DigitalMotion::Walk, 0, 0x00000001},
        {DigitalMotion::Walk, 0.49, 0x00000001},
        {DigitalMotion::Walk, 0.5, 0x00000002},
        {DigitalMotion::Walk, 15.5, 0x80000000},  // step 31: DIN31
        {DigitalMotion::Walk, 16, 0x00000001},    // and round again
        {DigitalMotion::Count, 0, 0},
        {DigitalMotion::Count, 2.6, 5},
        {DigitalMotion::Count, 0.5 * 4294967296.0, 0},  // wraps after 2^32 steps
        {DigitalMotion::Count, 0.5 * 4294967297.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::DigitalPattern(c.Motion, 0.5, c.Seconds), c.Expected)
            << static_cast<int>(c.Motion) << " at " << c.Seconds;
    }
}

TEST(DigitalPattern, MotionAndPeriodTexts) {
    DigitalMotion motion = DigitalMotion::None;
    EXPECT_TRUE(sim::ParseDigitalMotion("walk", motion));
    EXPECT_EQ(motion, DigitalMotion::Walk);
    EXPECT_TRUE(sim::ParseDigitalMotion("count", motion));
    EXPECT_EQ(motion, DigitalMotion::Count);
    // A refused word must leave the motion from the previous successful parse in place.
    EXPECT_FALSE(sim::ParseDigitalMotion("run", motion));
    EXPECT_EQ(motion, DigitalMotion::Count);
    double period = 9;
    EXPECT_TRUE(sim::ParseSignalPeriod("0.25", period));
    EXPECT_EQ(period, 0.25);
    for (const char* bad : {"0", "-1", "x", "", "0,5", "inf"}) {
        EXPECT_FALSE(sim::ParseSignalPeriod(bad, period)) << bad;
        EXPECT_EQ(period, 0.25) << bad;
    }
}

// A model on a clock the test turns.
class MovingModel : public testing::Test {
  protected:
    // The clock goes in before a test sets any signal, because a signal takes its starting moment
    // from it. The lambda reads the member at each call, so adding to now is enough to move the
    // model on.
    void SetUp() override {
        model.Inputs().SetClock([this] { return now; });
    }
    // Goes through a channel request and decodes the four data bytes, so it sees range limits and
    // unit settings that model.AnalogInput() does not apply. The status check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    double ReadAnalog(uint8_t input) {
        const sim::Reply reply = Ask(model, Make(ReadChannel, input));
        EXPECT_EQ(reply.Status, sim::StatusOk);
        return DecodeValue(reply.Data[0], reply.Data[1], reply.Data[2], reply.Data[3]);
    }
    uint32_t ReadDigital() {
        const sim::Reply reply = Ask(model, Make(ReadChannel, kDigitalChannel));
        EXPECT_EQ(reply.Status, sim::StatusOk);
        return SignalWordFromBytes(reply.Data[0], reply.Data[1], reply.Data[2], reply.Data[3]);
    }
    // In seconds. Declared before the model so that it outlives the clock callback the model
    // holds.
    double now = 1000;
    sim::ModuleModel model;
};

TEST_F(MovingModel, AnalogReadingFollowsTheSignalFromTheMomentItIsSet) {
    model.SetAnalogInput(0, Signal(SignalShape::Sine, 5, 20, 0));
    model.SetAnalogInput(1, Signal(SignalShape::Ramp, 15, 10, 0));  // beyond +/- 10 V
    EXPECT_DOUBLE_EQ(ReadAnalog(0), 0.0);
    now += 5;
    EXPECT_DOUBLE_EQ(ReadAnalog(0), 5.0);
    EXPECT_DOUBLE_EQ(model.AnalogInput(0), 5.0);
    EXPECT_DOUBLE_EQ(ReadAnalog(1), 0.0);
    // Nine of the ramp's ten seconds have passed: -15 + 0.9 * 30 = 12, which the reading cuts to
    // 10 while the model's own input keeps 12.
    now += 4;
    EXPECT_DOUBLE_EQ(ReadAnalog(1), 10.0);  // the range limits it, as for a steady value
    EXPECT_DOUBLE_EQ(model.AnalogInput(1), 12.0);
    // A new signal starts again from its own beginning; a steady value stops the motion.
    model.SetAnalogInput(0, Signal(SignalShape::Sine, 2, 4, 1));
    // The clock stands at 1009, a quarter into a 4 s period counted from zero, so reading 1 and
    // not 3 shows that time runs from the moment of setting.
    EXPECT_DOUBLE_EQ(ReadAnalog(0), 1.0);
    now += 1;
    EXPECT_DOUBLE_EQ(ReadAnalog(0), 3.0);
    model.SetAnalogInput(0, 2.5);
    now += 1;
    EXPECT_DOUBLE_EQ(ReadAnalog(0), 2.5);
    EXPECT_EQ(model.Inputs().AnalogSignalOf(0), sim::ConstantSignal(2.5));
}

TEST_F(MovingModel, CurrentSignalOnTheFourToTwentyRange) {
    model.SetConfigByte(kAinConfigAddress + 5, 6);  // 4-20mA
    // In amperes: 12 mA give or take 6, so the whole swing stays inside the range.
    model.SetAnalogInput(5, Signal(SignalShape::Sine, 0.006, 15, 0.012));
    EXPECT_DOUBLE_EQ(ReadAnalog(5), 0.012);
    now += 3.75;
    EXPECT_DOUBLE_EQ(ReadAnalog(5), 0.018);
    model.SetConfigByte(kAinConfigAddress + 5, 6 | 0x10);  // in percent
    // Now 11.25 s into the 15 s period, the sine's lowest point: 12 - 6 = 6 mA, and (6 - 4) / 16 =
    // 12.5 %. The configuration change has not restarted the signal; a restart would put it at 12
    // mA, or 50 %.
    now += 7.5;
    EXPECT_DOUBLE_EQ(ReadAnalog(5), 12.5);  // 6 mA
}

TEST_F(MovingModel, DigitalInputsWalkOverTheFixedWordThroughTheNegation) {
    model.SetConfigByte(kDinNegationAddress, 0x00);  // DIN0-7 as they are, the rest negated
    // Has to come before the motion is set, since setting the inputs this way stops a running
    // motion.
    model.SetDigitalInputs(0x000000F0);
    model.Inputs().SetDigitalMotion(DigitalMotion::Walk, 0.5);
    // The walking bit is XORed into the word, 0xF0 ^ 0x01 = 0xF1, and the negation then turns the
    // upper 24 zero bits into ones. DigitalInputs() below gives the word before that negation.
    EXPECT_EQ(ReadDigital(), 0xFFFFFFF1u);
    now += 2;  // step 4: the bit flips DIN4 of the word
    EXPECT_EQ(ReadDigital(), 0xFFFFFFE0u);
    EXPECT_EQ(model.DigitalInputs(), 0x000000E0u);
    now += 0.5 * 28;  // step 32: back at DIN0
    EXPECT_EQ(model.DigitalInputs(), 0x000000F1u);
    // The word under a running walk can change; still inputs stop it.
    model.Inputs().SetDigitalWord(0);
    EXPECT_EQ(model.DigitalInputs(), 0x00000001u);
    // A new motion counts from its own start: 0.75 s / 0.1 s = 7.5, so step 7, in the middle of a
    // step where rounding cannot tip it.
    model.Inputs().SetDigitalMotion(DigitalMotion::Count, 0.1);
    now += 0.75;
    EXPECT_EQ(model.DigitalInputs(), 7u);
    model.SetDigitalInputs(0x00000300);
    now += 1;
    EXPECT_EQ(model.DigitalInputs(), 0x00000300u);
    EXPECT_EQ(model.Inputs().Motion(), DigitalMotion::None);
}

}  // namespace
