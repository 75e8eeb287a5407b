// The scan's page: it finds the virtual module at its address and speed on a serial line
// (where a probe at another speed goes unheard), a double click links to it, and a cancel
// stops the scan after the probe under way.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include "studio/ScanPage.h"
#include "studio/StudioWindow.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::ScanPage;
using studio::StudioWindow;

constexpr int kWaitMs = 20000;

class StudioScan : public StudioFixture {
  protected:
    // Only the speeds `rates` ticked.
    static void Speeds(ScanPage& page, std::initializer_list<uint32_t> rates) {
        for (uint8_t code = 0; code < kBaudCodeCount; ++code) {
            bool on = false;
            for (const uint32_t rate : rates) on = on || rate == BaudCodeToRate(code);
            page.SpeedBoxes[code]->setChecked(on);
        }
    }
};

TEST_F(StudioScan, FindsTheModuleAtItsAddressAndSpeedAndADoubleClickLinksToIt) {
    // The module at address 7 and 19200 Bd on a pseudo-terminal, as COM1.
    path = Path::Pty;
    StartModule({"--address", "7", "--baud-code", "5"});
    StudioWindow window(Settings(9));  // nobody at 9: the window's own link fails
    window.show();
    STUDIO_WAIT_FOR(window.RetryButton->isEnabled(), kWaitMs);
    ScanPage& page = *window.Scan;
    window.Views->setCurrentWidget(&page);
    // A serial line: every speed is ticked to begin with.
    for (QCheckBox* box : page.SpeedBoxes) EXPECT_TRUE(box->isChecked());
    Speeds(page, {9600, 19200, 115200});
    page.FirstSpin->setValue(5);
    page.LastSpin->setValue(8);
    page.WaitSpin->setValue(60);
    const std::size_t before = Requests().size();
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    EXPECT_FALSE(page.StartButton->isEnabled());
    STUDIO_WAIT_FOR(page.StartButton->isEnabled(), kWaitMs);
    EXPECT_EQ(page.ProgressLabel->text(), QStringLiteral("Prohledáno 12 sond, nalezeno modulů: 1"));
    EXPECT_EQ(page.Progress->value(), 12);
    ASSERT_EQ(page.Found->rowCount(), 1);
    EXPECT_EQ(page.Found->item(0, 0)->text(), QStringLiteral("7"));
    EXPECT_EQ(page.Found->item(0, 1)->text(), QStringLiteral("19200 Bd"));
    EXPECT_EQ(page.Found->item(0, 2)->text(), QStringLiteral("RQ-270   v.1.03"));
    // The module heard only the probes at its own speed, one an address, and the rest of its
    // identity.
    const std::vector<std::string> all = Requests();
    const std::vector<std::string> heard(all.begin() + static_cast<long>(before), all.end());
    const std::vector<std::string> expected = {"address=5 command=200 channel=0 b=00 00 00 00 00",
                                               "address=6 command=200 channel=0 b=00 00 00 00 00",
                                               IdentityRequests(7)[0],
                                               IdentityRequests(7)[1],
                                               IdentityRequests(7)[2],
                                               "address=8 command=200 channel=0 b=00 00 00 00 00"};
    EXPECT_EQ(heard, expected);

    const QRect cell = page.Found->visualItemRect(page.Found->item(0, 0));
    // A double click is a press and release, then the second press as the double click.
    QTest::mouseClick(page.Found->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(page.Found->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs)
        << " after " << window.LinkMessage->text().toStdString() << " "
        << window.LinkDescription->text().toStdString() << "\n"
        << dir.Read("traffic.log");
    EXPECT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 7"));
    EXPECT_EQ(window.SpeedPanel->text(), QStringLiteral("19200 Bd"));
    EXPECT_EQ(window.Views->currentIndex(), 0);
}

TEST_F(StudioScan, ACancelStopsTheScanAfterTheProbeUnderWay) {
    StartModule();
    StudioWindow window(Settings());
    ShowOnPage(window, QStringLiteral("Hl&edání"));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    ScanPage& page = *window.Scan;
    window.Views->setCurrentWidget(&page);
    // Through the LAN converter only the link's speed is ticked; nobody answers at 100-255.
    int ticked = 0;
    for (QCheckBox* box : page.SpeedBoxes) ticked += box->isChecked() ? 1 : 0;
    EXPECT_EQ(ticked, 1);
    EXPECT_TRUE(page.SpeedBoxes[BaudRateToCode(115200)]->isChecked());
    page.FirstSpin->setValue(100);
    page.WaitSpin->setValue(40);
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(page.Progress->value() >= 3, kWaitMs);
    const int seen = page.Progress->value();
    QTest::mouseClick(page.CancelButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(page.StartButton->isEnabled(), kWaitMs);
    const int done = page.Progress->value();
    // What the page had seen, the probe under way and at most one whose report was on its way.
    EXPECT_GE(done, seen);
    EXPECT_LE(done, seen + 2);
    EXPECT_EQ(page.ProgressLabel->text(),
              QStringLiteral("Hledání přerušeno po %1 z 156 sond, nalezeno modulů: 0").arg(done));
    // The link the scan closed comes back by itself.
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    // The module got the identity of the window's link, exactly the probes made, and the
    // identity again.
    QTest::qWait(200);
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 6u + static_cast<std::size_t>(done));
    for (int i = 0; i < done; ++i) {
        EXPECT_EQ(requests[3 + i],
                  "address=" + std::to_string(100 + i) + " command=200 channel=0 b=00 00 00 00 00");
    }
    // (The identity's later requests carry back what the module answered before.)
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests[requests.size() - 3 + static_cast<std::size_t>(i)].rfind(
                      "address=1 command=200 channel=" + std::to_string(i) + " ", 0),
                  0u);
}

// The user's close during a scan ends the scan after its probe under way, and the link the
// scan closed is not opened again.
class StudioScanBothPaths : public StudioBothPaths {};

TEST_P(StudioScanBothPaths, ClosingTheWindowEndsTheScanAfterItsProbe) {
    StartModule();
    StudioWindow window(Settings());
    ShowOnPage(window, QStringLiteral("Hl&edání"));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    ScanPage& page = *window.Scan;
    window.Views->setCurrentWidget(&page);
    // The link's speed alone, so that the module hears every probe.
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        page.SpeedBoxes[code]->setChecked(BaudCodeToRate(code) == 115200);
    page.FirstSpin->setValue(100);
    page.WaitSpin->setValue(40);
    QSignalSpy finished(window.Link().Worker(), &studio::LinkWorker::ScanFinished);
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(page.Progress->value() >= 3, kWaitMs);
    const int seen = page.Progress->value();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    EXPECT_FALSE(finished.front().at(1).toBool());
    QTest::qWait(300);
    // The identity of the window's link, then the probes made up to the close and the one under
    // way: nothing after.
    const std::vector<std::string> requests = Requests();
    ASSERT_GE(requests.size(), 3u + static_cast<std::size_t>(seen));
    EXPECT_LE(requests.size(), 3u + static_cast<std::size_t>(seen) + 2);
    const int done = static_cast<int>(requests.size()) - 3;
    EXPECT_EQ(finished.front().at(0).toString(),
              QStringLiteral("Hledání přerušeno po %1 z 156 sond, nalezeno modulů: 0").arg(done));
    for (int i = 0; i < done; ++i)
        EXPECT_EQ(requests[3 + static_cast<std::size_t>(i)],
                  "address=" + std::to_string(100 + i) + " command=200 channel=0 b=00 00 00 00 00");
    EXPECT_FALSE(window.State().Open);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioScanBothPaths, testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace studio_test
