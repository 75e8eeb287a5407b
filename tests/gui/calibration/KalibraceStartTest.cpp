// "Kalibrace": the input is put into the range being calibrated and its constant cleared,
// each byte verified, before the calibration waits for the applied value.
#include "tests/gui/calibration/CalibrationFixture.h"

namespace calibration_test {
namespace {

using KalibraceStart = CalibrationTest;

// Checks the opening press, Button1, by comparing the module's request log with the exact sequence
// expected. A successful start sends four requests: write and read back the range byte, then write
// and read back the constant. Only then does the form move to the waiting step and append its
// instructions. Faults injected at each position show that the sequence stops there, leaving the
// step idle and the memo unchanged, and an input number outside the list sends nothing.
TEST_F(KalibraceStart, PutsTheInputIntoItsRangeClearsTheConstantAndAwaitsTheValue) {
    // Voltage sets the range byte to 0 and current sets it to 5. The constant lies at 20 plus the
    // input for voltage and 26 plus the input for current, so input 3 on current gives 29.
    const struct {
        int input;
        bool current;
        uint8_t configByte;
        uint8_t constantAddress;
    } cases[] = {
        {0, false, 0, 20},
        {3, true, 5, 29},
        {5, false, 0, 25},
        {0, true, 5, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "input " << c.input << (c.current ? " current" : " voltage"));
        // The previous case left the form waiting for a value, and all cases share one form.
        form->CalibrationStep = TForm6::StepIdle;
        // A percent unit and an old constant, both to be replaced.
        module.Model().SetConfigByte(static_cast<uint8_t>(c.input), 0x12);
        // A non-zero start value, so that the zero found afterwards must come from the press.
        module.Model().SetConfigByte(c.constantAddress, 77);
        const Lines before = Memo();
        // Leaves only this case's requests for the comparison.
        module.ClearLog();

        Select("ComboBox2", c.input);
        Select("ComboBox1", c.current ? 1 : 0);
        Click("Button1");

        const auto input = static_cast<uint8_t>(c.input);
        const std::vector<sim::Request> expected = {
            WriteConfigRecord(input, c.configByte), ReadConfigRecord(input),
            WriteConfigRecord(c.constantAddress, 0), ReadConfigRecord(c.constantAddress)};
        EXPECT_EQ(module.Requests(), expected);
        EXPECT_EQ(module.Model().ConfigByte(input), c.configByte);
        EXPECT_EQ(module.Model().ConfigByte(c.constantAddress), 0);
        EXPECT_EQ(Memo(), Joined(before, StartBlock(c.input, c.current)));
        EXPECT_EQ(form->CalibrationStep,
                  c.current ? TForm6::StepAwaitingCurrent : TForm6::StepAwaitingVoltage);
        EXPECT_EQ(form->CalibratedInput, c.input);
        // The handle and address are copied at the start; the confirmation goes on using this
        // handle even if the shared data change.
        EXPECT_EQ(form->LinkHandleCopy, data.LinkHandle);
        EXPECT_EQ(form->ModuleAddressCopy, kModuleAddress);
        EXPECT_EQ(Status(), " ");
    }
}

TEST_F(KalibraceStart, SendsToTheAddressAndHandleOfTheSharedData) {
    module.Model().SetConfigByte(63, 9);  // the module's own address, after a restart
    module.Model().Restart();
    data.ModuleAddress = 9;
    Select("ComboBox2", 1);
    Click("Button1");
    // Without this count an empty log would let the loop below pass unchecked.
    ASSERT_EQ(module.Requests().size(), 4u);
    for (const auto& request : module.Requests()) EXPECT_EQ(request.Address, 9);
    EXPECT_EQ(SendHandles(), std::vector<uint32_t>(4, data.LinkHandle));
    EXPECT_EQ(form->ModuleAddressCopy, 9);
}

struct StartFault {
    const char* what;
    // Also the length of the expected log, as nothing may follow the faulty request.
    int at;         // the request that goes wrong
    uint32_t code;  // 0: the read-back differs instead
};

// Test names and messages show the case by its name.
void PrintTo(const StartFault& c, std::ostream* out) {
    *out << c.what;
}

class KalibraceStartFault : public CalibrationTest,
                            public testing::WithParamInterface<StartFault> {};

TEST_P(KalibraceStartFault, StopsAtTheFailedRequestOrMismatchAndStaysIdle) {
    const StartFault& c = GetParam();
    // A code of zero selects a mismatch: the link succeeds but the read-back returns 0x5A instead
    // of the zero written.
    if (c.code != 0) {
        module.FailRequestAt(c.at, c.code);
    } else {
        module.ReadBackAt(c.at, 0x5A);
    }
    Select("ComboBox2", 2);
    Click("Button1");

    const std::vector<sim::Request> all = {WriteConfigRecord(2, 0), ReadConfigRecord(2),
                                           WriteConfigRecord(22, 0), ReadConfigRecord(22)};
    EXPECT_EQ(module.Requests(), std::vector<sim::Request>(all.begin(), all.begin() + c.at));
    // A link failure shows the text for its code; a mismatch shows the write error, also after a
    // leading space.
    EXPECT_EQ(Status(), c.code != 0 ? ResultStatus(c.code) : " " + kWriteError);
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    EXPECT_EQ(Memo(), Lines{kReadyPrompt});
}

// Each of the four requests fails once. A mismatch is possible only at 2 and 4, the two
// read-backs.
INSTANTIATE_TEST_SUITE_P(
    EachRequest, KalibraceStartFault,
    testing::Values(StartFault{"RangeByteWriteFails", 1, 1}, StartFault{"RangeByteReadFails", 2, 2},
                    StartFault{"ConstantWriteFails", 3, 4}, StartFault{"ConstantReadFails", 4, 1},
                    StartFault{"RangeByteDiffers", 2, 0}, StartFault{"ConstantDiffers", 4, 0}),
    [](const testing::TestParamInfo<StartFault>& info) { return info.param.what; });

TEST_F(KalibraceStart, RefusesAnInputOutsideTheList) {
    // In a Qt combo box an index of -1 means that no item is selected.
    Select("ComboBox2", -1);
    Click("Button1");
    EXPECT_EQ(Status(), " Číslo vstupu musí být v rozsahu 0-5.");
    EXPECT_TRUE(module.Requests().empty());
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    EXPECT_EQ(Memo(), Lines{kReadyPrompt});
}

}  // namespace
}  // namespace calibration_test
