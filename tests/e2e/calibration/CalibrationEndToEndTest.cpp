// A whole calibration through the real LAN converter library against rq270-sim on loopback:
// afterwards the input reads the value that was entered.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/Kalibrace.h"
#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "platform/NumberConversion.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr uint32_t kTimeoutMs = 500;

struct Calibration {
    const char* what;
    int input;
    const char* applied;  // on the virtual module: volts, or amperes for a current range
    bool current;
    const char* entered;  // volts or milliamperes
    double expected;      // what the input reads afterwards, as the window shows it
    double count;         // one count of the reading's last decimal, in the shown unit
    uint8_t constant;
};

// Test names and messages show the case by its name.
void PrintTo(const Calibration& c, std::ostream* out) {
    *out << c.what;
}

class CalibrationEndToEnd : public testing::TestWithParam<Calibration> {
  protected:
    void TearDown() override { CloseSimLink(data); }

    template <typename T>
    T* Find(TForm6& form, const char* name) {
        T* found = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    SimProcess sim;
    TData data;
};

TEST_P(CalibrationEndToEnd, TheInputReadsTheEnteredValueAfterwards) {
    const Calibration& c = GetParam();
    const std::string ain = std::to_string(c.input) + "=" + c.applied;
    ASSERT_TRUE(sim.Start({"--ain", ain})) << sim.Error();
    ASSERT_EQ(OpenSimLink(data, sim.Port(), kTimeoutMs), kResultOk);

    TForm6 form;
    form.Data = &data;
    Find<QTimer>(form, "Timer1")->stop();
    form.show();
    Find<QComboBox>(form, "ComboBox2")->setCurrentIndex(c.input);
    Find<QComboBox>(form, "ComboBox1")->setCurrentIndex(c.current ? 1 : 0);

    QTest::mouseClick(Find<QPushButton>(form, "Button1"), Qt::LeftButton);
    ASSERT_EQ(form.CalibrationStep,
              c.current ? TForm6::StepAwaitingCurrent : TForm6::StepAwaitingVoltage);
    Find<QLineEdit>(form, "Edit2")->setText(QString::fromLatin1(c.entered));
    QTest::mouseClick(Find<QPushButton>(form, "Button2"), Qt::LeftButton);

    EXPECT_EQ(form.CalibrationStep, TForm6::StepIdle);
    const QStringList memo = Find<QPlainTextEdit>(form, "Memo1")->toPlainText().split('\n');
    ASSERT_GE(memo.size(), 6);
    EXPECT_EQ(memo[memo.size() - 5].toStdString(), "Vstup zkalibrován.");

    // The constant is in the module's configuration memory.
    uint8_t b0 = 0, b3 = 0, result = 0;
    const uint8_t address = static_cast<uint8_t>(c.input + (c.current ? 26 : 20));
    uint8_t b1 = address, b2 = address, b4 = 0;
    ReplyBuffer reply{};
    ModuleRequest(data.Kind, data.LinkHandle, data.ModuleAddress, ReadConfig, 0, b0, b1, b2, b3, b4,
                  result, reply);
    ASSERT_EQ(result, kResultOk) << rqlink::LinkResultText(data.Kind, result);
    EXPECT_EQ(b3, c.constant);

    // The live reading now shows the entered value, within one count of its last decimal.
    form.Timer1Timer();
    const std::string shown = Find<QLineEdit>(form, "Edit3")->text().toStdString();
    double value = 0.0;
    ASSERT_TRUE(platform::TryStrToFloat(shown, value, platform::LocaleDecimalSeparator())) << shown;
    EXPECT_NEAR(value, c.expected, c.count * 1.001) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, CalibrationEndToEnd,
    testing::Values(Calibration{"Volts", 0, "9.40", false, "9.5", 9.5, 0.01, 11},
                    Calibration{"Milliamps", 4, "0.0184", true, "18.5", 18.5, 0.1, 6}),
    [](const testing::TestParamInfo<Calibration>& info) { return info.param.what; });

}  // namespace
