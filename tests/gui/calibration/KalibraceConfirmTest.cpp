// "Potvrzení": the entered value is checked, the input measured after the settling pause, and
// the constant computed, written and verified.
#include "tests/gui/calibration/CalibrationFixture.h"

namespace calibration_test {
namespace {

// Drives the calibration window's confirm button against a simulated module and checks what each
// press sends, writes to the memo and leaves as the step. Each test applies a value to an input,
// starts a calibration, types the true value and presses Button2; the module's request log, the
// recorded waits and the form are then compared. A good press reads the input, writes the constant
// and reads it back. Bad text, a bad ratio, a failed reading or a differing read-back cancels,
// while a link failure around the constant keeps the step open for another press. The calibration
// must be started first, because the step it sets decides input and range.
struct Accepted {
    const char* what;
    bool current;
    int input;
    double applied;  // volts or amperes at the terminals
    // Typed in volts or milliamperes, while the applied current is in amperes: 0.0184 applied
    // pairs with "18.5" entered.
    const char* entered;
    uint8_t constant;  // the byte expected at the constant's address
};

// Test names and messages show the case by its name.
void PrintTo(const Accepted& c, std::ostream* out) {
    *out << c.what;
}

class KalibraceConfirmAccepted : public CalibrationTest,
                                 public testing::WithParamInterface<Accepted> {};

TEST_P(KalibraceConfirmAccepted, StoresTheVerifiedConstantAndEndsTheCalibration) {
    const Accepted& c = GetParam();
    module.Model().SetAnalogInput(c.input, c.applied);
    Start(c.input, c.current);
    // Taken after the start, so the comparison below covers just the lines the press appends.
    const Lines before = Memo();
    Enter(c.entered);

    Click("Button2");

    const auto input = static_cast<uint8_t>(c.input);
    // The constants lie in two banks, voltage from 20 and current from 26, indexed by input:
    // voltage input 2 uses 22, current input 5 uses 31.
    const auto address = static_cast<uint8_t>(input + (c.current ? 26 : 20));
    const std::vector<sim::Request> expected = {
        ReadingRecord(input), WriteConfigRecord(address, c.constant), ReadConfigRecord(address)};
    // Comparing the whole log fixes order and number as well: one reading, one write, one
    // read-back, and no clearing write on a first attempt.
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(module.Model().ConfigByte(address), c.constant);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].time, std::chrono::milliseconds(100));
    EXPECT_EQ(waits[0].requestsBefore, 0u) << "the pause comes before the measurement";
    EXPECT_EQ(Memo(), Joined(before, SuccessBlock()));
    EXPECT_EQ(Status(), " ");
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
}

// The constant is (entered / measured - 1) * 1024, rounded with ties to even and stored as a two's
// complement byte. 9.5 against 9.4 gives 10.89, so 11; 9.5 against 9.6 gives -10.67, so -11,
// stored as 256 - 11 = 245. The tie rows divide by 8 to hit 0.5, 1.5 and -0.5 exactly, which tells
// this rounding from half away from zero.
INSTANTIATE_TEST_SUITE_P(
    Values, KalibraceConfirmAccepted,
    testing::Values(Accepted{"Volts9_5Against9_4", false, 0, 9.4, "9.5", 11},
                    Accepted{"Volts9_5Against9_6", false, 2, 9.6, "9.5", 245},
                    Accepted{"Milliamps18_5Against0_0184A", true, 1, 0.0184, "18.5", 6},
                    Accepted{"TieHalfRoundsToZero", false, 4, 8.0, "8.00390625", 0},
                    Accepted{"TieOneAndHalfRoundsToTwo", false, 5, 8.0, "8.01171875", 2},
                    Accepted{"TieMinusHalfRoundsToZero", false, 0, 8.0, "7.99609375", 0},
                    Accepted{"Ratio0_8801", false, 3, 5.0, "4.4005", 133},  // k = -123
                    Accepted{"Ratio1_1199", true, 5, 0.010, "11.199", 123},
                    Accepted{"Volts5", false, 1, 5.0, "5", 0},
                    Accepted{"VoltsLowestBound1", false, 1, 1.0, "1", 0},
                    Accepted{"VoltsHighestBound10", false, 1, 10.0, "10", 0},
                    Accepted{"MilliampsLowestBound1", true, 2, 0.001, "1", 0},
                    Accepted{"BlanksAroundTheValue", false, 0, 9.4, " 9.5 ", 11}),
    [](const testing::TestParamInfo<Accepted>& info) { return info.param.what; });

struct Refused {
    const char* what;
    bool current;
    double applied;
    const char* entered;
    std::string line;  // the line appended before the cancelled block
    bool measured;     // whether the input was read
};

// Test names and messages show the case by its name.
void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.what;
}

// Text that does not parse gets the longer message with the decimal separator hint; a parsed
// number outside the range gets the short one. The tests compare the memo line whole, so these
// strings must match the window's wording exactly.
const std::string kVoltageNotNumber =
    "Hodnota napětí musí být v rozsahu 9-10V. Pozor na desetinnou čárku resp. tečku "
    "(nastaveno v systému).";
const std::string kCurrentNotNumber =
    "Hodnota proudu musí být v rozsahu 18-20mA. Pozor na desetinnou čárku resp. tečku "
    "(nastaveno v systému).";
const std::string kVoltageRange = "Hodnota napětí musí být v rozsahu 9-10V.";
const std::string kCurrentRange = "Hodnota proudu musí být v rozsahu 18-20mA.";

class KalibraceConfirmRefused : public CalibrationTest,
                                public testing::WithParamInterface<Refused> {};

TEST_P(KalibraceConfirmRefused, ExplainsAndCancelsWithoutWriting) {
    const Refused& c = GetParam();
    constexpr int kInput = 4;
    module.Model().SetAnalogInput(kInput, c.applied);
    Start(kInput, c.current);
    const Lines before = Memo();
    Enter(c.entered);

    Click("Button2");

    // Text or range errors are found before the module is touched, so they leave neither a request
    // nor a wait; a bad ratio shows only after the reading.
    const std::vector<sim::Request> expected =
        c.measured ? std::vector<sim::Request>{ReadingRecord(kInput)} : std::vector<sim::Request>{};
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(waits.size(), c.measured ? 1u : 0u);
    EXPECT_EQ(Memo(), Joined(Joined(before, {c.line}), CancelledBlock()));
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    // Zero is the constant for a ratio of exactly 1, so a refused calibration leaves no correction
    // at address 24 or 30.
    EXPECT_EQ(module.Model().ConfigByte(kInput + (c.current ? 26 : 20)), 0);
    EXPECT_EQ(Status(), " ");
}

// The ratio itself is limited, not the rounded constant: 5.6005 / 5 = 1.1201 is refused although
// it would round to 123, the same byte that the accepted 1.1199 gives. A zero reading has no ratio
// at all, and a reading of the wrong sign gives -1.
INSTANTIATE_TEST_SUITE_P(
    Values, KalibraceConfirmRefused,
    testing::Values(
        Refused{"Ratio0_8799", false, 5.0, "4.3995", kBadMeasurement, true},
        Refused{"Ratio1_1201", false, 5.0, "5.6005", kBadMeasurement, true},
        Refused{"ReadingZero", false, 0.0, "9.5", kBadMeasurement, true},
        Refused{"ReadingOfWrongSign", false, -9.4, "9.4", kBadMeasurement, true},
        // The range check lets 25 mA through; the module's current input ends at 20 mA.
        Refused{"Milliamps25PassTheRangeCheck", true, 0.025, "25", kBadMeasurement, true},
        Refused{"Volts0_5", false, 9.4, "0.5", kVoltageRange, false},
        Refused{"Volts10_5", false, 9.4, "10.5", kVoltageRange, false},
        Refused{"Milliamps25_5", true, 0.0184, "25.5", kCurrentRange, false},
        Refused{"Milliamps0_9", true, 0.0184, "0.9", kCurrentRange, false},
        Refused{"VoltsNotANumber", false, 9.4, "9,5x", kVoltageNotNumber, false},
        Refused{"VoltsCommaWhereThePointIsWanted", false, 9.4, "9,5", kVoltageNotNumber, false},
        Refused{"MilliampsEmpty", true, 0.0184, "", kCurrentNotNumber, false}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.what; });

using KalibraceConfirm = CalibrationTest;

TEST_F(KalibraceConfirm, FollowsTheLocaleDecimalSeparator) {
    NumericLocale comma(kCommaLocale);
    if (!comma.Ok()) GTEST_SKIP() << kCommaLocale << " is not installed (scripts/setup makes it)";
    module.Model().SetAnalogInput(0, 9.4);

    const struct {
        const char* entered;
        Lines appended;
    } cases[] = {
        {"9.5", Joined({kVoltageNotNumber}, CancelledBlock())},
        {"9,5", SuccessBlock()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        // Each case needs its own start, since both a cancel and a success return the step to
        // idle.
        Start(0, false);
        const Lines before = Memo();
        Enter(c.entered);
        Click("Button2");
        EXPECT_EQ(Memo(), Joined(before, c.appended));
        EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    }
    // Only the comma entry can have stored this, as the point entry was refused.
    EXPECT_EQ(module.Model().ConfigByte(20), 11);
}

TEST_F(KalibraceConfirm, AFailedReadingIsShownInStatusAndMemoAndCancels) {
    module.Model().SetAnalogInput(3, 9.4);
    Start(3, false);
    const Lines before = Memo();
    Enter("9.5");
    // Arguments are the position of the request, counted from 1 after the start, and the result
    // code it returns. Position 1 is the reading.
    module.FailRequestAt(1, 1);

    Click("Button2");

    const std::string text = rqlink::LinkResultText(kLinkKind, 1);
    // An empty text would let the status and memo checks below pass without showing any message.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(module.Requests(), std::vector<sim::Request>{ReadingRecord(3)});
    EXPECT_EQ(Status(), " " + text);
    EXPECT_EQ(Memo(), Joined(Joined(before, {text}), CancelledBlock()));
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
}

struct ConstantLinkFault {
    const char* what;
    int at;  // 2: the constant's write, 3: its read-back
    uint32_t code;
};

// Test names and messages show the case by its name.
void PrintTo(const ConstantLinkFault& c, std::ostream* out) {
    *out << c.what;
}

class KalibraceConfirmLinkFault : public CalibrationTest,
                                  public testing::WithParamInterface<ConstantLinkFault> {};

// Unlike a failed reading, a failure here leaves it unknown what the module holds, so the step
// stays open and the memo stays unchanged.
TEST_P(KalibraceConfirmLinkFault, KeepsTheCalibrationOpenAndTheNextPressRepeatsItAll) {
    const ConstantLinkFault& c = GetParam();
    module.Model().SetAnalogInput(5, 0.0184);
    Start(5, true);
    const Lines before = Memo();
    Enter("18.5");
    module.FailRequestAt(c.at, c.code);

    Click("Button2");

    const std::vector<sim::Request> once = {ReadingRecord(5), WriteConfigRecord(31, 6),
                                            ReadConfigRecord(31)};
    // The failing request is logged too, so the position doubles as the length: 2 keeps the
    // reading and the write, 3 keeps all three.
    const std::vector<sim::Request> failed(once.begin(), once.begin() + c.at);
    EXPECT_EQ(module.Requests(), failed);
    EXPECT_EQ(Status(), ResultStatus(c.code));
    EXPECT_EQ(Memo(), before);
    EXPECT_EQ(form->CalibrationStep, TForm6::StepAwaitingCurrent);

    // The whole confirmation runs again. The failed attempt may have left its constant in
    // the module, so it is cleared first and the input measured without it.
    module.Model().SetAnalogInput(5, 0.0183);  // k = 11 now
    // 18.5 / 18.3 gives 11.19, so 11. Reusing the first reading of 18.4 would give 6 again, so the
    // changed input proves that a new measurement was made.
    Click("Button2");

    const std::vector<sim::Request> again = {WriteConfigRecord(31, 0), ReadConfigRecord(31),
                                             ReadingRecord(5), WriteConfigRecord(31, 11),
                                             ReadConfigRecord(31)};
    EXPECT_EQ(module.Requests(), Joined(failed, again));
    ASSERT_EQ(waits.size(), 2u);
    // The two extra requests are the clearing write and its read-back: the second wait begins
    // after 4 requests when the write failed, after 5 when the read-back did.
    EXPECT_EQ(waits[1].requestsBefore, failed.size() + 2) << "measured after the clearing";
    EXPECT_EQ(Memo(), Joined(before, SuccessBlock()));
    EXPECT_EQ(Status(), " ");
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    EXPECT_EQ(module.Model().ConfigByte(31), 11);
}

INSTANTIATE_TEST_SUITE_P(EachRequest, KalibraceConfirmLinkFault,
                         testing::Values(ConstantLinkFault{"WriteFails", 2, 1},
                                         ConstantLinkFault{"ReadBackFails", 3, 4}),
                         [](const testing::TestParamInfo<ConstantLinkFault>& info) {
                             return info.param.what;
                         });

TEST_F(KalibraceConfirm, AFailedClearingOfTheConstantKeepsTheCalibrationOpenToo) {
    module.Model().SetAnalogInput(0, 9.4);
    Start(0, false);
    const Lines before = Memo();
    Enter("9.5");
    // Positions run on across presses, so both faults can be set up before the first one.
    module.FailRequestAt(3, 1);  // the first attempt's read-back
    module.FailRequestAt(4, 4);  // the second attempt's clearing
    Click("Button2");
    Click("Button2");

    EXPECT_EQ(Status(), ResultStatus(4));
    EXPECT_EQ(Memo(), before);
    EXPECT_EQ(form->CalibrationStep, TForm6::StepAwaitingVoltage);
    EXPECT_EQ(waits.size(), 1u) << "nothing measured while the constant may be set";

    Click("Button2");
    // A clearing that failed is not taken as done: the third press writes the zero again and reads
    // it back before it measures.
    const std::vector<sim::Request> expected = {
        ReadingRecord(0),          WriteConfigRecord(20, 11),
        ReadConfigRecord(20),      // link fails at the end
        WriteConfigRecord(20, 0),  // link fails
        WriteConfigRecord(20, 0),  ReadConfigRecord(20),
        ReadingRecord(0),  // cleared and measured
        WriteConfigRecord(20, 11), ReadConfigRecord(20)};
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(Memo(), Joined(before, SuccessBlock()));
    EXPECT_EQ(module.Model().ConfigByte(20), 11);
}

TEST_F(KalibraceConfirm, AConstantReadBackThatDiffersCancels) {
    module.Model().SetAnalogInput(0, 9.4);
    Start(0, false);
    const Lines before = Memo();
    Enter("9.5");
    // The exchange succeeds but returns 0x55 where 11 was written. That is a verification failure,
    // not a link failure, so the calibration is cancelled instead of kept open.
    module.ReadBackAt(3, 0x55);

    Click("Button2");

    const std::vector<sim::Request> expected = {ReadingRecord(0), WriteConfigRecord(20, 11),
                                                ReadConfigRecord(20)};
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(Memo(), Joined(Joined(before, {kWriteError}), CancelledBlock()));
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    // The text shown during the write stays in the status after this cancel, whereas a success
    // replaces it with a blank.
    EXPECT_EQ(Status(), " Probíhá zápis kalibračních konstant.");
}

TEST_F(KalibraceConfirm, TheStepNotTheListsChoosesInputAndRange) {
    module.Model().SetAnalogInput(2, 9.4);
    Start(2, false);
    // Moves both lists away from the started calibration. 9.5 is within the voltage and the
    // current range alike, so the address is what tells: 22 for voltage input 2, where the lists
    // would lead to 30.
    Select("ComboBox2", 4);
    Select("ComboBox1", 1);
    Enter("9.5");

    Click("Button2");

    const std::vector<sim::Request> expected = {ReadingRecord(2), WriteConfigRecord(22, 11),
                                                ReadConfigRecord(22)};
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
}

TEST_F(KalibraceConfirm, UsesTheHandleTakenAtTheStart) {
    module.Model().SetAnalogInput(1, 9.4);
    Start(1, false);
    const uint32_t handle = data.LinkHandle;
    data.LinkHandle = handle + 100;  // still usable, but not the one the calibration took
    Enter("9.5");

    Click("Button2");

    // Put back before the assertions, as a failing ASSERT leaves the test at once and would skip
    // it.
    data.LinkHandle = handle;
    ASSERT_EQ(module.Requests().size(), 3u);
    EXPECT_EQ(SendHandles(), std::vector<uint32_t>(3, handle));
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
}

}  // namespace
}  // namespace calibration_test
