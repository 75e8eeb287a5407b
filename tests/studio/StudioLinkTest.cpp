// The studio's link: opened from the settings it is given or from its own dialog, the
// identity, address, speed and health in the status bar, a failed link's text and the retry
// on the user's word, with every request made off the window's thread.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "studio/LinkDialog.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::StudioWindow;

constexpr int kWaitMs = 5000;

// The link on both paths; what is of one kind (a LAN address) or of no link, once.
class StudioLink : public StudioBothPaths {};
class StudioLinkOnce : public StudioFixture {};

TEST_P(StudioLink, ShowsTheIdentityAddressSpeedAndHealthOfTheModule) {
    StartModule();
    StudioWindow window(Settings());
    window.show();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    EXPECT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 1"));
    EXPECT_EQ(window.SpeedPanel->text(), QStringLiteral("115200 Bd"));
    EXPECT_EQ(window.HealthPanel->text(), QStringLiteral("požadavky 3, chyby 0"));
    EXPECT_EQ(window.LinkMessage->text(),
              QStringLiteral("Připojen modul RQ-270   v.1.03 na adrese 1, 115200 Bd"));
    EXPECT_TRUE(window.DisconnectAction->isEnabled());
    EXPECT_EQ(Requests(), IdentityRequests(1));

    window.DisconnectAction->trigger();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("nepřipojeno"), kWaitMs);
    EXPECT_EQ(window.LinkMessage->text(), QStringLiteral("Odpojeno"));
    EXPECT_EQ(window.AddressPanel->text(), QString());
}

TEST_P(StudioLink, AFailedLinkShowsItsTextAndIsRetriedOnTheUsersWord) {
    StartModule();
    // No module answers at address 9: the first identity request times out, and once more.
    StudioWindow window(Settings(9));
    // The window's thread runs on while the request waits for its reply.
    bool tickedWhileWaiting = false;
    QTimer::singleShot(0, &window, [&] {
        tickedWhileWaiting =
            !window.RetryButton->isEnabled() &&
            window.LinkMessage->text() == QStringLiteral("Probíhá inicializace připojení");
    });
    window.show();
    STUDIO_WAIT_FOR(window.RetryButton->isEnabled(), kWaitMs);
    EXPECT_TRUE(tickedWhileWaiting);
    const QString timeout = window.LinkMessage->text();
    EXPECT_FALSE(timeout.isEmpty());
    EXPECT_EQ(window.IdentityPanel->text(), QStringLiteral("nepřipojeno"));
    EXPECT_TRUE(window.HealthPanel->text().startsWith(QStringLiteral("požadavky 1, chyby 1 (kód ")))
        << window.HealthPanel->text().toStdString();
    EXPECT_TRUE(window.HealthPanel->text().endsWith(timeout))
        << window.HealthPanel->text().toStdString();
    EXPECT_TRUE(
        window.HealthPanel->text().contains(QStringLiteral("zopakováno po vypršení času 1")))
        << window.HealthPanel->text().toStdString();
    const std::string unanswered = IdentityRequests(9)[0];
    EXPECT_EQ(Requests(), (std::vector<std::string>{unanswered, unanswered}));

    // Tried again on the user's word as it was: one more failed request, asked twice.
    QTest::mouseClick(window.RetryButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(
        window.HealthPanel->text().startsWith(QStringLiteral("požadavky 2, chyby 2 (kód ")),
        kWaitMs);
    STUDIO_WAIT_FOR(window.RetryButton->isEnabled(), kWaitMs);
    EXPECT_EQ(window.LinkMessage->text(), timeout);
    EXPECT_TRUE(
        window.HealthPanel->text().contains(QStringLiteral("zopakováno po vypršení času 2")))
        << window.HealthPanel->text().toStdString();

    // With the right address the same window links.
    window.Connect(Settings(1));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    std::vector<std::string> expected = {unanswered, unanswered, unanswered, unanswered};
    for (const std::string& request : IdentityRequests(1)) expected.push_back(request);
    EXPECT_EQ(Requests(), expected);
}

TEST_F(StudioLinkOnce, ALibraryThatCannotOpenTheLinkSaysWhy) {
    StartModule();
    TData settings = Settings();
    settings.IpAddress = "not an address";
    StudioWindow window(settings);
    window.show();
    STUDIO_WAIT_FOR(window.RetryButton->isEnabled(), kWaitMs);
    EXPECT_TRUE(
        window.LinkMessage->text().startsWith(QStringLiteral("Chyba inicializace připojení - ")))
        << window.LinkMessage->text().toStdString();
    EXPECT_GT(window.LinkMessage->text().size(), 31);
    EXPECT_TRUE(Requests().empty());
}

// The dialog's fields become the link settings of each kind.
TEST(StudioLinkDialog, TheChosenFieldsBecomeTheLinkSettings) {
    TData start;
    SetDefaults(&start);
    struct Case {
        int kind;
        QString isaBase, ip;
        bool valid;
        QString error;
    };
    const Case cases[] = {
        {ikStandardCom, QStringLiteral("300"), QString(), true, QString()},
        {ikIsaCard, QStringLiteral("2A0"), QString(), true, QString()},
        {ikIsaCard, QStringLiteral("0"), QString(), false,
         QStringLiteral("Neplatná bázová adresa")},
        {ikPciCard, QStringLiteral("300"), QString(), true, QString()},
        {ikLanConverter, QStringLiteral("300"), QStringLiteral("127.0.0.5"), true, QString()},
        {ikLanConverter, QStringLiteral("300"), QStringLiteral("  "), false,
         QStringLiteral("Neplatná IP adresa")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        studio::LinkDialog dialog(start);
        dialog.Kind->setCurrentIndex(c.kind);
        dialog.ComPort->setValue(3);
        dialog.IsaBase->setText(c.isaBase);
        dialog.IpAddress->setText(c.ip);
        dialog.UdpPort->setValue(4001);
        dialog.UdpTimeout->setValue(700);
        dialog.Address->setValue(17);
        dialog.Speed->setCurrentIndex(6);
        TData chosen = start;
        QString error;
        ASSERT_EQ(dialog.Chosen(chosen, error), c.valid);
        if (!c.valid) {
            EXPECT_EQ(error, c.error);
            dialog.show();
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Connect")),
                              Qt::LeftButton);
            EXPECT_EQ(dialog.Message->text(), c.error);
            EXPECT_TRUE(dialog.isVisible());
            continue;
        }
        EXPECT_EQ(chosen.Kind, c.kind);
        EXPECT_EQ(chosen.ModuleAddress, 17);
        EXPECT_EQ(chosen.BaudRate, 38400u);
        EXPECT_EQ(chosen.ComPortNumber, 3);
        EXPECT_EQ(chosen.UdpPort, 4001u);
        EXPECT_EQ(chosen.UdpTimeout, 700u);
        if (c.kind == ikIsaCard) {
            EXPECT_EQ(chosen.IsaBaseAddress, 0x2A0);
        }
        if (c.kind == ikLanConverter) {
            EXPECT_EQ(chosen.IpAddress, "127.0.0.5");
        }
    }
}

}  // namespace
}  // namespace studio_test

namespace studio_test {
namespace {

using studio::StudioWindow;

// The window's size, view and the trend's choices come back at the next start.
TEST_F(StudioLinkOnce, RemembersTheWindowAndTheTrendsChoicesPerUser) {
    StartModule();
    QSettings layout(QString::fromStdString(dir.File("rq270-studio.conf")), QSettings::IniFormat);
    {
        StudioWindow window(Settings(), &layout);
        window.show();
        window.resize(1111, 777);
        window.Views->setCurrentWidget(window.Trend);
        window.Trend->InputBoxes[2]->setChecked(false);
        window.Trend->LanesEdit->setText(QStringLiteral("4-6, 9"));
        window.Trend->IntervalSpin->setValue(250);
        window.Trend->ScaleCombo->setCurrentIndex(1);
        window.close();
    }
    StudioWindow again(Settings(), &layout);
    again.show();
    EXPECT_EQ(again.size(), QSize(1111, 777));
    EXPECT_EQ(again.Views->currentWidget(), again.Trend);
    EXPECT_FALSE(again.Trend->InputBoxes[2]->isChecked());
    EXPECT_TRUE(again.Trend->InputBoxes[3]->isChecked());
    EXPECT_EQ(again.Trend->LanesEdit->text(), QStringLiteral("4-6, 9"));
    EXPECT_EQ(again.Trend->View()->Lanes(), (std::vector<int>{4, 5, 6, 9}));
    EXPECT_EQ(again.Trend->IntervalSpin->value(), 250);
    EXPECT_EQ(again.Trend->ScaleCombo->currentIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioLink, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace studio_test
