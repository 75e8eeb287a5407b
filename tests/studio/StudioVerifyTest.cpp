// The loop check's page, by keyboard alone on both paths: as found (a module whose constant
// makes it read high fails at the upper points), the calibration of that input, as left
// (passes) into one record with both constants, rq270ctl's record format and the exact
// requests; Esc stops a run without a record.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <cstdio>

#include "service/Verification.h"
#include "service/VerificationStore.h"
#include "studio/StudioWindow.h"
#include "studio/VerifyPage.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::StudioWindow;
using studio::VerifyPage;

// Limit in milliseconds for one wait, not for a whole test; a run of three points goes through
// several such waits.
constexpr int kWaitMs = 20000;
// Set on the page and also multiplied into the expected request count, so the two stay in step: 3
// points of 2 samples are 6 readings.
constexpr int kSamples = 2;

// The tests call Page once the module has started, then Run, which sets the module's input through
// SetInput before it confirms a point. From cuts the request log down to what one step caused.
class StudioVerify : public StudioBothPaths {
  protected:
    // Returns a page found inside the window, so the window must outlive the reference. The checks
    // are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    VerifyPage& Page(StudioWindow& window) {
        // Not on the Modul page, whose overview would read the module too.
        ShowOnPage(window, QStringLiteral("&Konfigurace"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.IdentityPanel->text() == QStringLiteral("RQ-270   v.1.03"); },
            kWaitMs));
        auto* page = window.findChild<VerifyPage*>(QStringLiteral("VerifyPage"));
        EXPECT_NE(page, nullptr);
        // The page by its tab's key.
        QTest::keyClick(&window, Qt::Key_W, Qt::AltModifier);
        EXPECT_EQ(window.Views->currentWidget(), page);
        // The expected requests (channel=2), the AIN2 texts and SetInput's console command all
        // rest on this index; change them together.
        page->Input->setCurrentIndex(2);
        page->Points->setText(QStringLiteral("20,50,90"));
        page->Samples->setValue(kSamples);
        page->Records->setText(QString::fromStdString(dir.File("records")));
        return *page;
    }
    // Sets input 2 to `volts` and waits until the module shows it.
    void SetInput(double volts) {
        char command[64];
        std::snprintf(command, sizeof command, "ain 2 %.9g", volts);
        ASSERT_TRUE(sim.Console(command));
        ASSERT_TRUE(sim.Console("show"));
        std::string line;
        // Lines that are not AIN2, or show another value, are passed over. The five characters cut
        // off are "AIN2 ", so stod sees only the number.
        while (sim.ReadLine(line))
            if (line.rfind("AIN2 ", 0) == 0 && std::fabs(std::stod(line.substr(5)) - volts) < 1e-9)
                return;
        FAIL() << "the module does not show " << command;
    }
    // A run of the page's points, each set on the module and measured by Enter.
    void Run(StudioWindow& window, VerifyPage& page, Qt::Key start,
             const std::vector<double>& volts) {
        // The spy exists before the key is pressed, so an early end of the run cannot be missed.
        QSignalSpy ended(&page, &VerifyPage::RunEnded);
        QTest::keyClick(&window, start, Qt::AltModifier);
        for (std::size_t i = 0; i < volts.size(); ++i) {
            // The input changes only after the page asks for this point. The prompt counts from 1
            // and carries the total, so volts must have as many entries as the page has points:
            // "Bod 1 z 3" for three.
            STUDIO_WAIT_FOR(page.Prompt->text().startsWith(
                                QStringLiteral("Bod %1 z %2").arg(i + 1).arg(volts.size())),
                            kWaitMs);
            SetInput(volts[i]);
            STUDIO_WAIT_FOR(page.Applied->isEnabled() && page.Applied->hasFocus(), kWaitMs);
            QTest::keyClick(page.Applied, Qt::Key_Return);
            // A run that ends early also satisfies this wait, so the failure shows in the checks
            // below and not as a missing table row.
            STUDIO_WAIT_FOR(page.Table->rowCount() == static_cast<int>(i + 1) || ended.count() > 0,
                            kWaitMs);
        }
        STUDIO_WAIT_FOR(ended.count() == 1, kWaitMs);
        EXPECT_TRUE(ended.front().front().toBool()) << page.Status->text().toStdString();
    }
    // Takes the log's length, noted before a step, and returns copies of the requests logged
    // since.
    std::vector<std::string> From(std::size_t from) const {
        const std::vector<std::string> all = Requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
    }
};

// Two command 102 requests come once per run, ahead of the first reading and not before each
// point. With 6 readings the list has 8 entries, and comparing whole vectors makes an extra or
// reordered request fail.
std::vector<std::string> RunRequests(std::size_t readings) {
    std::vector<std::string> expected = {"address=1 command=102 channel=0 b=00 02 02 00 00",
                                         "address=1 command=102 channel=0 b=00 16 16 00 00"};
    for (std::size_t k = 0; k < readings; ++k)
        expected.push_back("address=1 command=0 channel=2 b=00 00 00 00 00");
    return expected;
}

TEST_P(StudioVerify, AsFoundCalibrateAsLeftByKeyboardMakeOneRecord) {
    StartModule({"--ain", "2=5"});
    // A constant of 10: the module reads 0.98 % high.
    ASSERT_EQ(Ctl("config set cal.2.voltage=10"), 0);
    StudioWindow window(Settings());
    VerifyPage& page = Page(window);
    page.Tag->setText(QStringLiteral("FT-101"));

    // Noted after the window has linked, so the requests of linking stay out of the comparison.
    std::size_t from = Requests().size();
    Run(window, page, Qt::Key_N, {2, 5, 9});
    EXPECT_EQ(From(from), RunRequests(3 * kSamples));
    EXPECT_TRUE(page.Status->text().contains(QStringLiteral("AIN2 jak nalezeno: NEVYHOVUJE")))
        << page.Status->text().toStdString();
    ASSERT_EQ(page.Table->rowCount(), 3);
    // The error grows with the voltage: 0.98 % of 9 V is about 0.09 V, or 0.9 % of 10 V, while at
    // 2 V it is about 0.02 V, or 0.2 %. Hence the last row fails and the first passes.
    EXPECT_EQ(page.Table->item(2, 7)->text(), QStringLiteral("NEVYHOVUJE"));
    EXPECT_EQ(page.Table->item(0, 7)->text(), QStringLiteral("VYHOVUJE"));
    // Kept now because the as-left run stores a record of its own; the name is compared with the
    // first stored file below.
    const QString asFoundFile = page.LastRecord();

    // The adjustment against 9.5 V, typed in the reference's field.
    SetInput(9.5);
    QSignalSpy calibrated(&page, &VerifyPage::CalibrationEnded);
    page.Applied->setFocus();
    QTest::keyClicks(page.Applied, QStringLiteral("9.5"));
    from = Requests().size();
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    STUDIO_WAIT_FOR(calibrated.count() == 1, kWaitMs);
    EXPECT_TRUE(calibrated.front().front().toBool()) << page.Status->text().toStdString();
    // Both command 103 writes of the first pair, and the later one, are followed by a command 102
    // request with the same bytes. The single reading of the input falls between the two writes of
    // 00 16 16.
    EXPECT_EQ(From(from), (std::vector<std::string>{
                              "address=1 command=102 channel=0 b=00 02 02 00 00",
                              "address=1 command=102 channel=0 b=00 16 16 00 00",
                              "address=1 command=103 channel=0 b=00 02 02 00 00",
                              "address=1 command=102 channel=0 b=00 02 02 00 00",
                              "address=1 command=103 channel=0 b=00 16 16 00 00",
                              "address=1 command=102 channel=0 b=00 16 16 00 00",
                              "address=1 command=0 channel=2 b=00 00 00 00 00",
                              "address=1 command=103 channel=0 b=00 16 16 00 00",
                              "address=1 command=102 channel=0 b=00 16 16 00 00",
                          }));
    // The write is in the log of writes, as every writer's.
    const std::string log = dir.Read("state/rq270/writes.log");
    EXPECT_NE(log.find("\"program\": \"rq270-studio\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"calibrate\""), std::string::npos) << log;

    // Run only presses Enter in this field, so the 9.5 typed for the calibration would otherwise
    // still stand there at the first as-left point.
    page.Applied->clear();
    from = Requests().size();
    Run(window, page, Qt::Key_O, {2, 5, 9});
    EXPECT_EQ(From(from), RunRequests(3 * kSamples));
    EXPECT_TRUE(page.Status->text().contains(QStringLiteral("kalibrační konstanta před 10, po 0")))
        << page.Status->text().toStdString();

    std::vector<std::string> skipped;
    const std::vector<ctl::StoredRecord> stored = ctl::ReadRecords(dir.File("records"), skipped);
    // The as-left run adds a second file and leaves the first in place. The second holds both runs
    // and names the first in Completes.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(dir.File("records/" + stored[0].File), asFoundFile.toStdString());
    const ctl::VerificationRecord& record = stored[1].Record;
    EXPECT_EQ(record.Completes, stored[0].File);
    EXPECT_EQ(record.Tag, "FT-101");
    EXPECT_EQ(record.ModuleName, "RQ-270");
    EXPECT_EQ(record.Address, 1);
    ASSERT_EQ(record.Runs.size(), 2u);
    EXPECT_EQ(record.ConstantBefore(), 10);
    EXPECT_EQ(record.ConstantAfter(), 0);
    EXPECT_FALSE(record.Runs[0].Pass());
    EXPECT_TRUE(record.Runs[1].Pass());
    // Index 2 is the 90 % point: 9 V applied and an error of 0.09 V, given as a percentage of 10
    // V. After the calibration the same point has no error left.
    EXPECT_NEAR(record.Runs[0].Points[2].ErrorPercent, 0.9, 1e-6);
    EXPECT_NEAR(record.Runs[1].Points[2].Error, 0, 1e-9);
    // rq270ctl's history reads the page's records as its own.
    std::string out;
    ASSERT_EQ(CtlBeside(window, "--json verify --history 2 --records " + dir.File("records"), &out),
              0)
        << out;
    // The closing brackets are part of the match, so these two stages, in this order, must end the
    // last entry of the list.
    EXPECT_NE(out.find("\"stages\": [\"as-found\", \"as-left\"]}]"), std::string::npos) << out;
    EXPECT_NE(out.find("\"verdict\": \"pass\""), std::string::npos) << out;
}

TEST_P(StudioVerify, EscStopsARunWithoutARecord) {
    StartModule({"--ain", "2=5"});
    StudioWindow window(Settings());
    VerifyPage& page = Page(window);
    QSignalSpy ended(&page, &VerifyPage::RunEnded);
    QTest::keyClick(&window, Qt::Key_N, Qt::AltModifier);
    // Waiting for the first prompt makes sure that Esc meets a run in progress. No point has been
    // measured by then.
    STUDIO_WAIT_FOR(page.Prompt->text().startsWith(QStringLiteral("Bod 1 z 3")), kWaitMs);
    // The 20 % comes from the first entry of the points set in Page, and is the 2 V that the other
    // test applies.
    EXPECT_TRUE(page.Prompt->text().contains(QStringLiteral("(20 % rozsahu +/- 10V) na AIN2")))
        << page.Prompt->text().toStdString();
    QTest::keyClick(page.Applied, Qt::Key_Escape);
    STUDIO_WAIT_FOR(ended.count() == 1, kWaitMs);
    // The same signal reports completed and stopped runs; its first argument tells them apart,
    // true in Run and false here.
    EXPECT_FALSE(ended.front().front().toBool());
    EXPECT_EQ(page.Status->text(), QStringLiteral("Ověření přerušeno; záznam nebyl uložen."));
    EXPECT_FALSE(page.Running());
    std::vector<std::string> skipped;
    EXPECT_TRUE(ctl::ReadRecords(dir.File("records"), skipped).empty());
    // A run starts again.
    EXPECT_TRUE(page.AsFoundButton->isEnabled());
}

// Each test runs once per path, and PathName supplies the suffix of its name.
INSTANTIATE_TEST_SUITE_P(BothPaths, StudioVerify, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace studio_test
