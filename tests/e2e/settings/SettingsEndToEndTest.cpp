// The configuration dialogs through the real LAN converter library against rq270-sim on
// loopback: what a dialog writes is still there after the virtual module was restarted.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "drivers/ResultCodes.h"
#include "link/Txxx417.h"
#include "settings/NastavAIN.h"
#include "settings/NastavAdr.h"
#include "settings/NastavDIO.h"
#include "tests/gui/settings/SettingsFixture.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowOnData.h"

namespace settings_test {
namespace {

constexpr uint32_t kTimeoutMs = 300;

class SettingsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDefaults(&data);
        ASSERT_TRUE(directory.Valid());
    }
    void TearDown() override {
        CloseSimLink(data);
        sim.Stop();
    }

    // The module keeps its configuration memory in the file; a start loads it.
    void StartModule() {
        ASSERT_TRUE(sim.Start({"--config", directory.File("module.cfg")})) << sim.Error();
        ASSERT_EQ(OpenSimLink(data, sim.Port(), kTimeoutMs), kResultOk);
    }
    // Power off and on again: a new process on the same file, reached over a new link.
    void RestartModule() {
        CloseSimLink(data);
        ASSERT_GT(sim.Stop(), -1);
        StartModule();
    }

    TempDir directory;
    SimProcess sim;
    TData data;
};

TEST_F(SettingsEndToEnd, AnalogAndDigitalSettingsSurviveARestart) {
    StartModule();
    {
        auto ain = ShowOn<TForm13>(&data);
        Combo(*ain, 1)->setCurrentIndex(6);  // AIN0 "4-20mA"
        Combo(*ain, 7)->setCurrentIndex(1);  // in "%"
        Combo(*ain, 4)->setCurrentIndex(4);  // AIN3 "+/- 0.5V"
        Edit(*ain, 1)->setText(QStringLiteral("3"));
        Click(*ain, 1);
        ASSERT_EQ(ain->CurrentStatusText(), kWriteDone);

        auto dio = ShowOn<TForm14>(&data);
        Check(*dio, 1)->setChecked(false);   // DIN0 not negated
        Check(*dio, 41)->setChecked(false);  // DOUT8 not negated
        Check(*dio, 96)->setChecked(true);   // DOUT31 starts in 1
        Click(*dio, 1);
        ASSERT_EQ(dio->CurrentStatusText(), kWriteDone);
    }

    RestartModule();

    // Dialogs open with the image in Data (still the defaults) and read the module.
    auto ain = ShowOn<TForm13>(&data);
    ASSERT_EQ(Combo(*ain, 1)->currentIndex(), 0);
    Click(*ain, 2);
    EXPECT_EQ(ain->CurrentStatusText(), kReadDone);
    EXPECT_EQ(Combo(*ain, 1)->currentText(), QStringLiteral("4-20mA"));
    EXPECT_EQ(Combo(*ain, 7)->currentText(), QStringLiteral("%"));
    EXPECT_EQ(Combo(*ain, 4)->currentText(), QStringLiteral("+/- 0.5V"));
    EXPECT_EQ(Combo(*ain, 10)->currentText(), QStringLiteral("V, mA"));
    EXPECT_EQ(Edit(*ain, 1)->text(), QStringLiteral("3"));

    auto dio = ShowOn<TForm14>(&data);
    Click(*dio, 2);
    EXPECT_EQ(dio->CurrentStatusText(), kReadDone);
    for (int n = 1; n <= 96; ++n) {
        const bool expected = n == 96 || (n <= 64 && n != 1 && n != 41);
        EXPECT_EQ(Check(*dio, n)->isChecked(), expected) << "CheckBox" << n;
    }
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig()) << "nothing was confirmed with \"Ok\"";
}

TEST_F(SettingsEndToEnd, NewAddressAndSpeedTakeEffectAtTheRestart) {
    StartModule();
    {
        auto form = ShowOn<TForm12>(&data);
        Edit(*form, 1)->setText(QStringLiteral("7"));
        Combo(*form, 1)->setCurrentIndex(8);
        Click(*form, 1);  // verified at the old address, which the module still answers
        ASSERT_EQ(form->CurrentStatusText(), kWriteDone);
    }

    RestartModule();

    auto form = ShowOn<TForm12>(&data);
    Click(*form, 2);  // the old address gets no answer any more
    EXPECT_EQ(form->CurrentStatusText(),
              QStringLiteral(" ") +
                  QString::fromStdString(rqlink::LinkResultText(data.Kind, drivers::rcTimeout)));
    EXPECT_EQ(Edit(*form, 1)->text(), QStringLiteral("1"));

    data.ModuleAddress = 7;
    Click(*form, 2);
    EXPECT_EQ(form->CurrentStatusText(), kReadDone);
    EXPECT_EQ(Edit(*form, 1)->text(), QStringLiteral("7"));
    EXPECT_EQ(Combo(*form, 1)->currentText(), QStringLiteral("115200 Bd"));

    Click(*form, 3);
    EXPECT_EQ(data.ModuleConfig.Address(), 7);
    EXPECT_EQ(data.ModuleConfig.BaudCode(), 8);
}

}  // namespace
}  // namespace settings_test
