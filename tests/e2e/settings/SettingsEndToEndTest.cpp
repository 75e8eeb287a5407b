// The configuration dialogs through the real LAN converter library against rq270-sim on
// loopback: what a dialog writes is still there after the virtual module was restarted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drivers/ResultCodes.h"
#include "link/ParamBlock.h"
#include "link/Txxx417.h"
#include "settings/NastavAIN.h"
#include "settings/NastavAdr.h"
#include "settings/NastavDIO.h"
#include "tests/gui/settings/SettingsFixture.h"
#include "tests/support/SimProcess.h"

namespace settings_test {
namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr uint32_t kTimeoutMs = 300;

class SettingsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDefaults(&data);
        char pattern[] = "/tmp/rq270-settings-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        configFile = directory + "/module.cfg";
    }
    void TearDown() override {
        if (data.LinkHandle != 0) LinkClose(data.Kind, &data.LinkHandle);
        sim.Stop();
        std::remove(configFile.c_str());
        rmdir(directory.c_str());
    }

    // The module keeps its configuration memory in the file; a start loads it.
    void StartModule() {
        ASSERT_TRUE(sim.Start({"--config", configFile})) << sim.Error();
        LinkParamBlock params{};
        StoreTextAddress(params, kLoopback);
        params[1] = sim.Port();
        params[2] = kTimeoutMs;
        data.Kind = ikLanConverter;
        ASSERT_EQ(LinkOpen(data.Kind, &data.LinkHandle, params), kResultOk);
        data.LinkReady = true;
        data.ModuleAddress = 1;
    }
    // Power off and on again: a new process on the same file, reached over a new link.
    void RestartModule() {
        LinkClose(data.Kind, &data.LinkHandle);
        data.LinkReady = false;
        ASSERT_GT(sim.Stop(), -1);
        StartModule();
    }

    template <typename T>
    std::unique_ptr<T> Show() {
        auto dialog = std::make_unique<T>();
        dialog->Data = &data;
        dialog->show();
        return dialog;
    }

    SimProcess sim;
    TData data;
    std::string directory;
    std::string configFile;
};

TEST_F(SettingsEndToEnd, AnalogAndDigitalSettingsSurviveARestart) {
    StartModule();
    {
        auto ain = Show<TForm13>();
        Combo(*ain, 1)->setCurrentIndex(6);  // AIN0 "4-20mA"
        Combo(*ain, 7)->setCurrentIndex(1);  // in "%"
        Combo(*ain, 4)->setCurrentIndex(4);  // AIN3 "+/- 0.5V"
        Edit(*ain, 1)->setText(QStringLiteral("3"));
        Click(*ain, 1);
        ASSERT_EQ(ain->CurrentStatusText(), kWriteDone);

        auto dio = Show<TForm14>();
        Check(*dio, 1)->setChecked(false);   // DIN0 not negated
        Check(*dio, 41)->setChecked(false);  // DOUT8 not negated
        Check(*dio, 96)->setChecked(true);   // DOUT31 starts in 1
        Click(*dio, 1);
        ASSERT_EQ(dio->CurrentStatusText(), kWriteDone);
    }

    RestartModule();

    // Dialogs open with the image in Data (still the defaults) and read the module.
    auto ain = Show<TForm13>();
    ASSERT_EQ(Combo(*ain, 1)->currentIndex(), 0);
    Click(*ain, 2);
    EXPECT_EQ(ain->CurrentStatusText(), kReadDone);
    EXPECT_EQ(Combo(*ain, 1)->currentText(), QStringLiteral("4-20mA"));
    EXPECT_EQ(Combo(*ain, 7)->currentText(), QStringLiteral("%"));
    EXPECT_EQ(Combo(*ain, 4)->currentText(), QStringLiteral("+/- 0.5V"));
    EXPECT_EQ(Combo(*ain, 10)->currentText(), QStringLiteral("V, mA"));
    EXPECT_EQ(Edit(*ain, 1)->text(), QStringLiteral("3"));

    auto dio = Show<TForm14>();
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
        auto form = Show<TForm12>();
        Edit(*form, 1)->setText(QStringLiteral("7"));
        Combo(*form, 1)->setCurrentIndex(8);
        Click(*form, 1);  // verified at the old address, which the module still answers
        ASSERT_EQ(form->CurrentStatusText(), kWriteDone);
    }

    RestartModule();

    auto form = Show<TForm12>();
    Click(*form, 2);  // the old address gets no answer any more
    EXPECT_EQ(form->CurrentStatusText(),
              QStringLiteral(" ") +
                  QString::fromStdString(LinkResultText(data.Kind, drivers::rcTimeout)));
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
