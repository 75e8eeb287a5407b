// The Modul page against rq270-sim: as soon as the link is open it shows the module's analog
// values in their units with range, bar and place in the range, the digital inputs and the
// status register's bits as lamps, and follows the module when its state changes; it reads
// only while it is shown, and beside the trend it takes one request a pass. The outputs are
// written, and the status register cleared, only after the question is answered so, each as
// the exact request the module received and recorded in the log of writes.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ModuleLock.h"
#include "protocol/ModuleCommands.h"
#include "service/JsonReader.h"
#include "service/ModuleWrite.h"
#include "studio/Lamp.h"
#include "studio/ModulePage.h"
#include "studio/SampleStore.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::ModulePage;
using studio::StudioWindow;

constexpr int kWaitMs = 10000;

// "command=0 channel=3" of a logged request.
std::string CommandOf(const std::string& request) {
    const std::size_t at = request.find("command=");
    const std::size_t b = request.find(" b=");
    return request.substr(at, b - at);
}

std::string Command(int command, int channel) {
    return "command=" + std::to_string(command) + " channel=" + std::to_string(channel);
}

std::string ConfigRead(int address) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", address);
    return std::string("address=1 command=102 channel=0 b=00 ") + hex + " " + hex + " 00 00";
}

int Count(const std::vector<std::string>& requests, const std::string& command) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [&](const auto& r) { return CommandOf(r) == command; }));
}

// The word the lamps show lit, and whether each lamp's state is known.
template <typename Lamps>
uint32_t LitWord(const Lamps& lamps) {
    uint32_t word = 0;
    for (std::size_t i = 0; i < lamps.size(); ++i)
        if (lamps[i]->Lit()) word |= 1u << i;
    return word;
}
template <typename Lamps>
bool AllKnown(const Lamps& lamps) {
    return std::all_of(lamps.begin(), lamps.end(), [](const auto* l) { return l->Known(); });
}

class StudioModulePage : public StudioBothPaths {
  protected:
    // AIN0 +/- 10 V, AIN1 0-20 mA, AIN2 4-20 mA, AIN3 +/- 5 V, AIN4 +/- 10 V in percent; five
    // inputs measured; the digital inputs not negated; DOUT0 and DOUT9 on at power-on.
    void SetUp() override {
        StudioBothPaths::SetUp();
        dir.Write("memory.txt",
                  "0=0\n1=5\n2=6\n3=1\n4=16\n5=0\n16=5\n32=1\n35=2\n33=0\n36=0\n39=0\n42=0\n");
    }
    // The window linked, on the Modul page, its overview showing the module.
    void Open(StudioWindow& window) {
        window.show();
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
        ASSERT_EQ(window.Views->currentIndex(), 0);
        STUDIO_WAIT_FOR(window.Module->Watching() && AllKnown(window.Module->StatusLamps) &&
                            AllKnown(window.Module->DinLamps) &&
                            !window.Module->AinValues[4]->text().isEmpty(),
                        kWaitMs);
    }
    // The question the page shows, once it is up.
    static QMessageBox* Question(ModulePage& page, const char* name) {
        QMessageBox* box = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                box = page.findChild<QMessageBox*>(QLatin1String(name));
                return box != nullptr && box->isVisible();
            },
            5000);
        EXPECT_TRUE(shown) << "no question " << name;
        return shown ? box : nullptr;
    }
};

TEST_P(StudioModulePage, ShowsTheModulesValuesLampsAndBitsAndFollowsTheModule) {
    StartModule({"--ain", "0=-3.25", "--ain", "1=0.0125", "--ain", "2=0.002", "--ain", "3=7",
                 "--ain", "4=5", "--din", "0x80000005", "--status", "0x72"});
    StudioWindow window(Settings());
    Open(window);
    ModulePage& page = *window.Module;
    EXPECT_EQ(page.IdentityValue->text(), QStringLiteral("RQ-270   v.1.03"));
    EXPECT_EQ(page.AddressValue->text(), QStringLiteral("1"));
    EXPECT_EQ(page.SpeedValue->text(), QStringLiteral("115200 Bd"));
    EXPECT_TRUE(page.HealthValue->text().startsWith(QStringLiteral("požadavky ")))
        << page.HealthValue->text().toStdString();

    // Value in its unit, range, the bar's share of the range (of 1000) and the place.
    struct Row {
        const char* value;
        const char* range;
        int bar;
        const char* state;
    };
    const Row rows[] = {
        {"-3.25\u00a0V", "±10 V", 338, "v rozsahu"},
        {"12.500\u00a0mA", "0–20 mA", 625, "v rozsahu"},
        // The loop below 4 mA.
        {"2.000\u00a0mA", "4–20 mA", 0, "mimo rozsah"},
        // 7 V on +/- 5 V: the module reads the end of its range.
        {"5.00\u00a0V", "±5 V", 1000, "na konci rozsahu"},
        {"50.0\u00a0%", "±100 %", 750, "v rozsahu"},
        {"—", "±10 V", 0, "neměří se"},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("AIN" + std::to_string(i));
        const Row& row = rows[i];
        const std::size_t n = static_cast<std::size_t>(i);
        EXPECT_EQ(page.AinValues[n]->text(), QString::fromUtf8(row.value));
        EXPECT_EQ(page.AinRanges[n]->text(), QString::fromUtf8(row.range));
        EXPECT_EQ(page.AinBars[n]->value(), row.bar);
        EXPECT_EQ(page.AinStates[n]->text(), QString::fromUtf8(row.state));
    }
    EXPECT_EQ(LitWord(page.DinLamps), 0x80000005u);
    EXPECT_EQ(LitWord(page.StatusLamps), 0x72u);
    // The register's bits by name, the others by number.
    EXPECT_EQ(page.StatusLamps[1]->Caption(), QStringLiteral("FN"));
    EXPECT_EQ(page.StatusLamps[6]->Caption(), QStringLiteral("ERR24"));
    EXPECT_EQ(page.StatusLamps[7]->Caption(), QStringLiteral("7"));
    EXPECT_EQ(page.DinLamps[31]->accessibleName(), QStringLiteral("DIN31: 1"));
    // The outputs as they come up at power-on, the module telling no more of them.
    EXPECT_EQ(page.PendingOutputs(), 0x201u);
    EXPECT_EQ(LitWord(page.DoutLamps), 0x201u);

    // The identity, then the inputs' bytes, the number measured and the outputs' state at
    // power-on, then cycles of the five measured inputs, the digital inputs and the register.
    std::vector<std::string> expected = IdentityRequests(1);
    for (const int a : {0, 1, 2, 3, 4, 5, 16, 32, 35, 38, 41}) expected.push_back(ConfigRead(a));
    STUDIO_WAIT_FOR(Requests().size() >= expected.size() + 14, kWaitMs);
    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 14), expected);
    for (std::size_t k = 14; k < 14 + 14; ++k) {
        const int slot = static_cast<int>((k - 14) % 7);
        EXPECT_EQ(CommandOf(requests[k]), slot < 5    ? Command(ReadChannel, slot)
                                          : slot == 5 ? Command(ReadChannel, kDigitalChannel)
                                                      : Command(ReadStatus, 0))
            << "request " << k;
    }

    // The module's state changes; the page follows.
    ASSERT_TRUE(sim.Console("ain 0 1.5"));
    ASSERT_TRUE(sim.Console("din 0x10"));
    ASSERT_TRUE(sim.Console("status 0x4"));
    STUDIO_WAIT_EQ(page.AinValues[0]->text(), QStringLiteral("1.50\u00a0V"), kWaitMs);
    STUDIO_WAIT_FOR(LitWord(page.DinLamps) == 0x10u, kWaitMs);
    STUDIO_WAIT_FOR(LitWord(page.StatusLamps) == 0x76u, kWaitMs);
    EXPECT_EQ(page.AinBars[0]->value(), 575);

    // Another page shown: the overview stops, and the module hears no more of it.
    window.Views->setCurrentWidget(window.Trend);
    STUDIO_WAIT_FOR(!page.Watching(), kWaitMs);
    QTest::qWait(100);
    const std::size_t stopped = Requests().size();
    QTest::qWait(300);
    EXPECT_EQ(Requests().size(), stopped);
    // Back on the page it reads again.
    window.Views->setCurrentIndex(0);
    STUDIO_WAIT_FOR(Requests().size() > stopped + 11 + 7, kWaitMs);
}

// A module that stops answering: the page says which read failed and keeps what it showed;
// once the module answers the text goes and the values follow it again.
TEST_P(StudioModulePage, AModuleThatStopsAnsweringIsSaidAndItsLastValuesKept) {
    StartModule({"--ain", "0=-3.25", "--din", "0x5"});
    StudioWindow window(Settings());
    Open(window);
    ModulePage& page = *window.Module;
    ASSERT_TRUE(sim.Console("silent"));
    STUDIO_WAIT_FOR(page.StateLabel->text().startsWith(QStringLiteral("Poslední čtení selhalo – ")),
                    kWaitMs);
    EXPECT_EQ(page.AinValues[0]->text(), QStringLiteral("-3.25\u00a0V"));
    EXPECT_EQ(LitWord(page.DinLamps), 0x5u);
    ASSERT_TRUE(sim.Console("ain 0 2"));
    ASSERT_TRUE(sim.Console("answer"));
    STUDIO_WAIT_EQ(page.AinValues[0]->text(), QStringLiteral("2.00\u00a0V"), kWaitMs);
    STUDIO_WAIT_EQ(page.StateLabel->text(), QString(), kWaitMs);
}

// A module silent when the page is shown: the page says why it shows nothing, and once the
// module answers again the overview comes by itself, without the page shown anew.
TEST_P(StudioModulePage, AStartThatCouldNotReadTheModuleIsTriedAgain) {
    StartModule({"--ain", "0=1.5"});
    StudioWindow window(Settings());
    ShowOnPage(window, QStringLiteral("&Konfigurace"));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    ASSERT_TRUE(sim.Console("silent"));
    ModulePage& page = *window.Module;
    ShowOnPage(window, QStringLiteral("&Modul"));
    STUDIO_WAIT_FOR(page.StateLabel->text().contains(QStringLiteral("nelze přečíst")), kWaitMs)
        << page.StateLabel->text().toStdString();
    ASSERT_TRUE(sim.Console("answer"));
    STUDIO_WAIT_EQ(page.AinValues[0]->text(), QStringLiteral("1.50\u00a0V"), kWaitMs);
}

// Beside the trend's sampling the overview takes its analog (and digital) values from the
// trend's passes and makes one request of its own after each: in turns the digital inputs
// and the status register, or the register alone when the trend reads the digital inputs.
TEST_P(StudioModulePage, BesideTheTrendTakesOneRequestAPass) {
    StartModule({"--ain", "0=2.5", "--status", "0x20", "--din", "0x3"});
    struct Plan {
        const char* lanes;
        int passRequests;  // the trend's own
    };
    for (const Plan& plan : {Plan{"", 6}, Plan{"0-1", 7}}) {
        SCOPED_TRACE(std::string("lanes \"") + plan.lanes + "\"");
        StudioWindow window(Settings());
        Open(window);
        ModulePage& page = *window.Module;
        studio::TrendPage& trend = *window.Trend;
        trend.LanesEdit->setText(QString::fromUtf8(plan.lanes));
        const std::size_t before = Requests().size();
        trend.Start();
        STUDIO_WAIT_FOR(trend.Store().Size() >= 12, kWaitMs);
        trend.Pause();
        QTest::qWait(100);
        const std::vector<std::string> all = Requests();
        // The trend's units, six bytes in a row, end the overview's own cycle.
        std::size_t units = before;
        while (units < all.size() && CommandOf(all[units]) != Command(ReadConfig, 0)) ++units;
        ASSERT_LT(units + 6, all.size());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(all[units + static_cast<std::size_t>(i)], ConfigRead(i));
        const std::size_t passes = trend.Store().Size();
        const std::size_t first = units + 6;
        const std::size_t each = static_cast<std::size_t>(plan.passRequests) + 1;
        ASSERT_GE(all.size(), first + (passes - 1) * each);
        for (std::size_t pass = 0; pass + 1 < passes; ++pass) {
            for (std::size_t k = 0; k < each; ++k) {
                const std::size_t at = first + pass * each + k;
                std::string expected = k < 6 ? Command(ReadChannel, static_cast<int>(k))
                                             : Command(ReadChannel, kDigitalChannel);
                // The overview's: the register after the trend's digital inputs, else in turns.
                if (k + 1 == each && (plan.passRequests == 7 || pass % 2 == 0))
                    expected = Command(ReadStatus, 0);
                EXPECT_EQ(CommandOf(all[at]), expected) << "pass " << pass << " request " << k;
            }
        }
        // The page shows the trend's values and its own.
        EXPECT_EQ(page.AinValues[0]->text(), QStringLiteral("2.50\u00a0V"));
        EXPECT_EQ(LitWord(page.StatusLamps), 0x20u);
        EXPECT_EQ(LitWord(page.DinLamps), 0x3u);
    }
}

// A trend with an interval leaves the line idle between its passes: there the overview goes
// on with its own cycles, and the trend keeps its pace.
TEST_P(StudioModulePage, BetweenTheTrendsPassesAtAnIntervalReadsItsOwnCycles) {
    StartModule({"--din", "0x1"});
    StudioWindow window(Settings());
    Open(window);
    studio::TrendPage& trend = *window.Trend;
    trend.IntervalSpin->setValue(250);
    const std::size_t before = Requests().size();
    trend.Start();
    STUDIO_WAIT_FOR(trend.Store().Size() >= 5, kWaitMs);
    trend.Pause();
    QTest::qWait(100);
    const std::vector<std::string> all = Requests();
    const std::vector<std::string> during(all.begin() + static_cast<long>(before), all.end());
    const std::size_t passes = trend.Store().Size();
    // The trend reads no digital inputs: each DIN read is the overview's, one a cycle of its
    // own, far more than its one request after each pass.
    EXPECT_GT(Count(during, Command(ReadChannel, kDigitalChannel)), static_cast<int>(2 * passes));
    // Only the trend reads AIN5, which the module does not measure: each of its passes is
    // whole, six inputs in a row, the overview's reads never within one.
    int trendPasses = 0;
    for (std::size_t k = 0; k < during.size(); ++k) {
        if (CommandOf(during[k]) != Command(ReadChannel, 5)) continue;
        ++trendPasses;
        ASSERT_GE(k, 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(CommandOf(during[k - 5 + static_cast<std::size_t>(i)]),
                      Command(ReadChannel, i))
                << "request " << k;
    }
    EXPECT_EQ(static_cast<std::size_t>(trendPasses), passes);
}

TEST_P(StudioModulePage, WritesTheOutputsOnlyAfterTheQuestionAndRecordsTheWrite) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    ModulePage& page = *window.Module;
    // From the power-on word 0x201: DOUT0 off, DOUT5 and DOUT31 on, by the lamps.
    for (const int output : {0, 5, 31})
        QTest::mouseClick(page.DoutLamps[static_cast<std::size_t>(output)], Qt::LeftButton);
    EXPECT_EQ(page.PendingOutputs(), 0x80000220u);
    EXPECT_EQ(LitWord(page.DoutLamps), 0x80000220u);
    EXPECT_FALSE(page.DoutLamps[5]->Ringed()) << "nothing written yet to differ from";

    // Asked and refused, by the button and by Escape: nothing is written.
    QTest::mouseClick(page.WriteOutputsButton, Qt::LeftButton);
    QMessageBox* box = Question(page, "OutputsQuestion");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("RQ-270   v.1.03 na adrese 1")));
    EXPECT_TRUE(box->informativeText().contains(
        QStringLiteral("0x80000220: zapnuty DOUT5, DOUT9, DOUT31, ostatní vypnuty")))
        << box->informativeText().toStdString();
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("OutputsNo")), Qt::LeftButton);
    STUDIO_WAIT_FOR(page.findChild<QMessageBox*>(QStringLiteral("OutputsQuestion")) == nullptr,
                    kWaitMs);
    page.AskWriteOutputs();
    box = Question(page, "OutputsQuestion");
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    STUDIO_WAIT_FOR(page.findChild<QMessageBox*>(QStringLiteral("OutputsQuestion")) == nullptr,
                    kWaitMs);
    QTest::qWait(100);
    EXPECT_EQ(Count(Requests(), Command(WriteChannel, kDigitalChannel)), 0);
    EXPECT_TRUE(Records().empty());

    // Answered "Zapsat": the one request, with the word in B1-B4.
    QSignalSpy finished(&page, &ModulePage::WriteFinished);
    page.AskWriteOutputs();
    box = Question(page, "OutputsQuestion");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("OutputsYes")), Qt::LeftButton);
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    EXPECT_TRUE(finished.front().front().toBool()) << page.StateLabel->text().toStdString();
    std::vector<std::string> written;
    for (const std::string& r : Requests())
        if (CommandOf(r) == Command(WriteChannel, kDigitalChannel)) written.push_back(r);
    EXPECT_EQ(written, std::vector<std::string>{"address=1 command=1 channel=64 b=00 20 02 00 80"});
    EXPECT_TRUE(page.StateLabel->text().startsWith(
        QStringLiteral("Výstupy 0x80000220 zapsány, modul zápis potvrdil")))
        << page.StateLabel->text().toStdString();
    ASSERT_EQ(page.WrittenOutputs(), std::optional<uint32_t>(0x80000220u));
    // The module holds it, as its terminal says.
    ASSERT_TRUE(sim.Console("show"));
    std::string line;
    bool shown = false;
    while (!shown && sim.ReadLine(line, 2000))
        shown = line.find("(written 0x80000220)") != std::string::npos;
    EXPECT_TRUE(shown);
    // In the log of writes as rq270ctl write dout records it.
    const std::vector<ctl::JsonValue> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].StringAt("program"), "rq270-studio");
    EXPECT_EQ(records[0].StringAt("command"), "write dout");
    EXPECT_EQ(records[0].StringAt("outcome"), "done");
    const ctl::JsonValue* items = records[0].Find("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Items.size(), 1u);
    EXPECT_EQ(items->Items[0].StringAt("key"), "dout");
    EXPECT_EQ(items->Items[0].StringAt("new"), "0x80000220");

    // A lamp toggled after the write is ringed until written.
    QTest::mouseClick(page.DoutLamps[1], Qt::LeftButton);
    EXPECT_TRUE(page.DoutLamps[1]->Ringed());
    EXPECT_FALSE(page.DoutLamps[5]->Ringed());
}

// While another program holds the module's write lock, a write of the outputs and a clear of
// the register are refused naming it, and nothing is sent or recorded.
TEST_P(StudioModulePage, WhileAnotherProgramWritesNothingIsWrittenOrCleared) {
    StartModule({"--status", "0x10"});
    StudioWindow window(Settings());
    Open(window);
    ModulePage& page = *window.Module;
    platform::ModuleLock held;
    platform::LockHolder holder;
    std::string error;
    ASSERT_EQ(held.Take(platform::ModuleLockFolder(), ctl::ModuleLockName(Settings()), "rq270ctl",
                        std::chrono::milliseconds(0), {}, holder, error),
              platform::ModuleLock::Outcome::Taken)
        << error;
    QSignalSpy finished(&page, &ModulePage::WriteFinished);
    const struct {
        const char* question;
        const char* yes;
        std::string command;
    } writes[] = {{"OutputsQuestion", "OutputsYes", Command(WriteChannel, kDigitalChannel)},
                  {"ClearQuestion", "ClearYes", Command(ClearStatus, 0)}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.question);
        if (w.command == Command(ClearStatus, 0))
            page.AskClearStatus();
        else
            page.AskWriteOutputs();
        QMessageBox* box = Question(page, w.question);
        ASSERT_NE(box, nullptr);
        const int count = finished.count();
        QTest::mouseClick(box->findChild<QPushButton*>(QLatin1String(w.yes)), Qt::LeftButton);
        STUDIO_WAIT_FOR(finished.count() == count + 1, kWaitMs);
        EXPECT_FALSE(finished.back().front().toBool());
        EXPECT_TRUE(page.StateLabel->text().contains(QStringLiteral("rq270ctl")))
            << page.StateLabel->text().toStdString();
        EXPECT_EQ(Count(Requests(), w.command), 0);
    }
    EXPECT_FALSE(page.WrittenOutputs().has_value());
    EXPECT_TRUE(Records().empty());
}

TEST_P(StudioModulePage, ClearsTheStatusRegisterOnlyAfterTheQuestion) {
    StartModule({"--status", "0x72"});
    StudioWindow window(Settings());
    Open(window);
    ModulePage& page = *window.Module;
    QTest::mouseClick(page.ClearStatusButton, Qt::LeftButton);
    QMessageBox* box = Question(page, "ClearQuestion");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("FN, PWR, RST, ERR24 (0x00000072)")))
        << box->informativeText().toStdString();
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("ClearNo")), Qt::LeftButton);
    STUDIO_WAIT_FOR(page.findChild<QMessageBox*>(QStringLiteral("ClearQuestion")) == nullptr,
                    kWaitMs);
    QTest::qWait(100);
    EXPECT_EQ(Count(Requests(), Command(ClearStatus, 0)), 0);
    EXPECT_EQ(LitWord(page.StatusLamps), 0x72u);

    QSignalSpy finished(&page, &ModulePage::WriteFinished);
    QTest::mouseClick(page.ClearStatusButton, Qt::LeftButton);
    box = Question(page, "ClearQuestion");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("ClearYes")), Qt::LeftButton);
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    EXPECT_EQ(page.StateLabel->text(),
              QStringLiteral("Stavový registr smazán a ověřen (0x00000072 → 0x00000000)"));
    // The register read for the record, cleared once, read back.
    const std::vector<std::string> all = Requests();
    ASSERT_EQ(Count(all, Command(ClearStatus, 0)), 1);
    const auto clear = std::find_if(all.begin(), all.end(), [](const std::string& r) {
        return CommandOf(r) == Command(ClearStatus, 0);
    });
    EXPECT_EQ(*clear, "address=1 command=101 channel=0 b=" +
                          clear->substr(clear->find(" b=") + 3, 2) + " 00 00 00 00");
    ASSERT_NE(clear, all.begin());
    ASSERT_NE(clear + 1, all.end());
    EXPECT_EQ(CommandOf(*(clear - 1)), Command(ReadStatus, 0));
    EXPECT_EQ(CommandOf(*(clear + 1)), Command(ReadStatus, 0));
    STUDIO_WAIT_FOR(LitWord(page.StatusLamps) == 0u, kWaitMs);
    const std::vector<ctl::JsonValue> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].StringAt("command"), "clear-status");
    EXPECT_EQ(records[0].StringAt("outcome"), "done");
    const ctl::JsonValue* items = records[0].Find("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Items.size(), 1u);
    EXPECT_EQ(items->Items[0].StringAt("old"), "0x00000072");
    EXPECT_EQ(items->Items[0].StringAt("new"), "0x00000000");
}

// By keyboard alone: the outputs' caption reaches the first lamp, Space toggles it, Tab goes
// on to the next, and the write is asked and answered by keys.
TEST_P(StudioModulePage, TheOutputsAreSetAndWrittenByKeyboardAlone) {
    StartModule();
    StudioWindow window(Settings());
    window.activateWindow();
    Open(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ModulePage& page = *window.Module;
    QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(page.DoutLamps[0]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // DOUT0 off
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(page.DoutLamps[2]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // DOUT2 on
    EXPECT_EQ(page.PendingOutputs(), 0x204u);
    QSignalSpy finished(&page, &ModulePage::WriteFinished);
    QTest::keyClick(&window, Qt::Key_Y, Qt::AltModifier);
    QMessageBox* box = Question(page, "OutputsQuestion");
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_A, Qt::AltModifier);
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    std::vector<std::string> written;
    for (const std::string& r : Requests())
        if (CommandOf(r) == Command(WriteChannel, kDigitalChannel)) written.push_back(r);
    EXPECT_EQ(written, std::vector<std::string>{"address=1 command=1 channel=64 b=00 04 02 00 00"});
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioModulePage, testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace studio_test
