// The live windows through the real LAN converter library against rq270-sim on loopback:
// what is set on the virtual module appears in the windows, what the outputs window writes
// appears in the module's state.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <fstream>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "live/OkamAIN.h"
#include "live/OkamDIN.h"
#include "live/OkamDOUT.h"
#include "live/StatReg.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"
#include "ui/StatusPanels.h"

namespace {

constexpr uint32_t kTimeoutMs = 500;
constexpr int kShowLines = 12;  // summary, six inputs, signals, four rows of the memory

class LiveEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "C");
        ASSERT_TRUE(directory.isValid());
        // Inputs and outputs without negation, so the windows show the terminals' states;
        // inputs 0-2 in volts, milliamperes and percent.
        const std::string config = directory.filePath("module.cfg").toStdString();
        std::ofstream(config) << "0=0\n1=5\n2=21\n33=0\n34=0\n36=0\n37=0\n39=0\n40=0\n42=0\n43=0\n";
        ASSERT_TRUE(sim.Start(
            {"--config", config, "--ain", "0=-3.25", "--ain", "1=0.0125", "--ain", "2=0.015"}))
            << sim.Error();
        ASSERT_EQ(OpenSimLink(data, sim.Port(), kTimeoutMs), kResultOk);
    }
    void TearDown() override { CloseSimLink(data); }

    // The module's state as its console shows it.
    std::string State() {
        EXPECT_TRUE(sim.Console("show"));
        std::string state;
        for (int i = 0; i < kShowLines; ++i) {
            std::string line;
            if (!sim.ReadLine(line)) {
                ADD_FAILURE() << "the module's state is incomplete";
                break;
            }
            state += line + "\n";
        }
        return state;
    }
    // A console command; done once the state has been shown after it.
    void Console(const std::string& command) {
        EXPECT_TRUE(sim.Console(command));
        State();
    }

    template <class T>
    void Open(T& form) {
        form.Data = &data;
        // Ticks are fired by calling the handler.
        if (auto* timer = form.template findChild<QTimer*>(QStringLiteral("Timer1"))) timer->stop();
        form.show();
    }
    static std::string Text(const QWidget& form, int label) {
        return form.findChild<QLabel*>(QStringLiteral("Label%1").arg(label))->text().toStdString();
    }
    static std::string Status(const QWidget& form) {
        return StatusText(form.findChild<QStatusBar*>(QStringLiteral("StatusBar1")), 0)
            .toStdString();
    }
    // The labels 33-64 that read "1".
    static std::vector<int> Ones(const QWidget& form) {
        std::vector<int> ones;
        for (int i = 0; i < 32; ++i) {
            if (Text(form, 33 + i) == "1") ones.push_back(i);
        }
        return ones;
    }
    std::string OkStatus() const { return " " + rqlink::LinkResultText(data.Kind, kResultOk); }

    QTemporaryDir directory;
    SimProcess sim;
    TData data;
};

TEST_F(LiveEndToEnd, AnalogInputsShowTheModulesValuesWithTheirUnits) {
    TForm3 form;
    Open(form);
    form.Timer1Timer();
    EXPECT_EQ(Text(form, 18), "-3.25 V");
    EXPECT_EQ(Text(form, 19), "12.500 mA");
    EXPECT_EQ(Text(form, 20), "75.0 %");
    EXPECT_EQ(Status(form), OkStatus());

    Console("ain 0 7.5");
    Console("ain 1 0.004");
    form.Timer1Timer();
    EXPECT_EQ(Text(form, 18), "7.50 V");
    EXPECT_EQ(Text(form, 19), "4.000 mA");
}

TEST_F(LiveEndToEnd, DigitalInputsFollowTheModule) {
    TForm11 form;
    Open(form);
    Console("din 0xFF008001");
    form.Timer1Timer();
    EXPECT_EQ(Ones(form), (std::vector<int>{0, 15, 24, 25, 26, 27, 28, 29, 30, 31}));
    EXPECT_EQ(Status(form), OkStatus());

    Console("din 0x00010000");
    form.Timer1Timer();
    EXPECT_EQ(Ones(form), std::vector<int>{16});
}

TEST_F(LiveEndToEnd, StatusRegisterShowsAndClearsTheModulesRegister) {
    TForm15 form;
    Open(form);
    Console("status 0x80000072");
    form.Timer1Timer();
    EXPECT_EQ(Ones(form), (std::vector<int>{1, 4, 5, 6, 31}));

    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
    EXPECT_NE(State().find("status 0x00000000"), std::string::npos);
    EXPECT_EQ(Ones(form), (std::vector<int>{1, 4, 5, 6, 31}));  // until the next tick
    form.Timer1Timer();
    EXPECT_TRUE(Ones(form).empty());
}

TEST_F(LiveEndToEnd, WrittenOutputsAppearAtTheModulesTerminals) {
    TForm9 form;
    Open(form);
    for (int box : {1, 9, 32}) {
        QTest::mouseClick(form.findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(box)),
                          Qt::LeftButton);
    }
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    EXPECT_EQ(Status(form), " Data zapsána");
    EXPECT_NE(State().find("DOUT 0x80000101"), std::string::npos);
}

}  // namespace
