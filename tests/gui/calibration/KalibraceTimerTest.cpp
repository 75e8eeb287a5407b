// The live reading: the selected input, shown in its unit with the locale's separator.
#include "tests/gui/calibration/CalibrationFixture.h"

namespace calibration_test {
namespace {

struct Shown {
    const char* what;
    uint8_t config;  // the input's configuration byte in the module
    int rangeList;   // selection of "Kalibrovaný rozsah"
    double applied;
    const char* text;
};

// Test names and messages show the case by its name.
void PrintTo(const Shown& c, std::ostream* out) {
    *out << c.what;
}

class KalibraceTimerShows : public CalibrationTest, public testing::WithParamInterface<Shown> {};

TEST_P(KalibraceTimerShows, TheReadingWithItsDecimals) {
    const Shown& c = GetParam();
    constexpr int kInput = 3;
    module.Model().SetConfigByte(kInput, c.config);
    module.Model().SetAnalogInput(kInput, c.applied);
    Select("ComboBox2", kInput);
    Select("ComboBox1", c.rangeList);

    form->Timer1Timer();

    EXPECT_EQ(module.Requests(), std::vector<sim::Request>{ReadingRecord(kInput)});
    EXPECT_EQ(Find<QLineEdit>("Edit3")->text().toStdString(), c.text);
    EXPECT_EQ(Status(), "") << "success writes no status";
}

INSTANTIATE_TEST_SUITE_P(
    Values, KalibraceTimerShows,
    testing::Values(
        Shown{"VoltsWithTwoDecimals", 0, 0, 9.4, "9.40"},
        Shown{"NegativeVolts", 0, 0, -9.4, "-9.40"},
        Shown{"VoltsWithThreeDecimals", 3, 0, 0.5, "0.500"},
        Shown{"AmperesShownInMilliamps", 5, 1, 0.0184, "18.4"},
        // Fewer than three decimals in the module's value leave none in milliamperes.
        Shown{"VoltsOnTheCurrentView", 0, 1, 9.4, "9400"},
        Shown{"PercentOnTheCurrentView", 0x10, 1, 9.4, "94000"},
        Shown{"PercentOnTheVoltageView", 0x10, 0, 9.4, "94.0"},
        // Five significant digits: a reading of six digits before the point is in exponent form.
        Shown{"SixDigitsBeforeThePoint", 0x10, 1, 10.0, "1.0000E+05"}),
    [](const testing::TestParamInfo<Shown>& info) { return info.param.what; });

using KalibraceTimer = CalibrationTest;

TEST_F(KalibraceTimer, UsesTheLocaleDecimalSeparator) {
    NumericLocale comma(kCommaLocale);
    if (!comma.Ok()) GTEST_SKIP() << kCommaLocale << " is not installed (scripts/setup makes it)";
    module.Model().SetAnalogInput(0, 9.4);
    form->Timer1Timer();
    EXPECT_EQ(Find<QLineEdit>("Edit3")->text().toStdString(), "9,40");
}

TEST_F(KalibraceTimer, TakesAddressAndHandleFromTheSharedDataOnEveryTick) {
    Start(1, false);
    form->LinkHandleCopy = 0;  // the tick must not depend on the calibration's copy
    module.Model().SetAnalogInput(2, 1.25);
    Select("ComboBox2", 2);
    form->Timer1Timer();
    EXPECT_EQ(Find<QLineEdit>("Edit3")->text().toStdString(), "1.25");

    // Another address: the tick asks there, and the calibration's copy follows it.
    data.ModuleAddress = 7;
    form->Timer1Timer();
    const std::vector<sim::Request> expected = {ReadingRecord(2), ReadingRecord(2, 7)};
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(form->ModuleAddressCopy, 7);
    EXPECT_EQ(SendHandles(), std::vector<uint32_t>(2, data.LinkHandle));
}

TEST_F(KalibraceTimer, AFailedReadingEmptiesTheFieldAndShowsTheResult) {
    Start(0, false);
    module.Model().SetAnalogInput(0, 9.4);
    form->Timer1Timer();
    ASSERT_EQ(Find<QLineEdit>("Edit3")->text().toStdString(), "9.40");
    module.FailRequestAt(2, 1);

    form->Timer1Timer();

    EXPECT_TRUE(Find<QLineEdit>("Edit3")->text().isEmpty());
    EXPECT_EQ(Status(), ResultStatus(1));
    EXPECT_EQ(form->CalibrationStep, TForm6::StepAwaitingVoltage);
}

TEST_F(KalibraceTimer, WithoutAUsableLinkSaysSoAndSendsNothing) {
    data.LinkReady = false;
    form->Timer1Timer();
    EXPECT_EQ(Status(), " Připojení k modulu není inicializováno.");
    EXPECT_TRUE(module.Requests().empty());
}

TEST_F(KalibraceTimer, TheRunningTimerReadsTheInput) {
    module.Model().SetAnalogInput(0, 9.4);
    QTimer* timer = Find<QTimer>("Timer1");
    timer->setInterval(0);
    timer->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !module.Requests().empty(); }, 5000));
    timer->stop();
    EXPECT_EQ(module.Requests().front(), ReadingRecord(0));
    EXPECT_EQ(Find<QLineEdit>("Edit3")->text().toStdString(), "9.40");
}

}  // namespace
}  // namespace calibration_test
