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
#include <QTableWidget>
#include <QTimer>
#include <cmath>

#include "drivers/ResultCodes.h"
#include "studio/ConfigPage.h"
#include "studio/LinkDialog.h"
#include "studio/ModulePage.h"
#include "studio/StudioLanguage.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "tests/studio/ConfigPageFixture.h"
#include "tests/studio/StudioFixture.h"
#include "tests/support/InProcessModule.h"
#include "tests/support/SimLink.h"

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
    // Beside the Modul page, whose overview would read on.
    ShowOnPage(window, QStringLiteral("&Trend"));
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
    // Both requests the module received count, the one asked again after the timeout too.
    EXPECT_TRUE(window.HealthPanel->text().startsWith(QStringLiteral("požadavky 2, chyby 1 (kód ")))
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
        window.HealthPanel->text().startsWith(QStringLiteral("požadavky 4, chyby 2 (kód ")),
        kWaitMs);
    STUDIO_WAIT_FOR(window.RetryButton->isEnabled(), kWaitMs);
    EXPECT_EQ(window.LinkMessage->text(), timeout);
    EXPECT_TRUE(
        window.HealthPanel->text().contains(QStringLiteral("zopakováno po vypršení času 2")))
        << window.HealthPanel->text().toStdString();

    // With the right address the same window links (on a page that then reads nothing of
    // itself).
    window.Views->setCurrentWidget(window.Trend);
    window.Connect(Settings(1));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    std::vector<std::string> expected = {unanswered, unanswered, unanswered, unanswered};
    for (const std::string& request : IdentityRequests(1)) expected.push_back(request);
    EXPECT_EQ(Requests(), expected);
}

// A module that stops answering: the Modul page, the status bar and the trend's state line say
// since when and why, and the health panel looks failing; all of it goes when it answers.
TEST_P(StudioLink, ALostLinkIsSaidWhileTheModuleDoesNotAnswerAndClearedWhenItDoes) {
    StartModule();
    StudioWindow window(Settings());
    window.show();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    const QString connected = window.LinkMessage->text();
    window.Views->setCurrentWidget(window.Trend);
    QTest::mouseClick(window.Trend->StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(window.Trend->Store().Size() >= 3, kWaitMs);
    EXPECT_FALSE(window.HealthPanel->property("failing").toBool());

    ASSERT_TRUE(sim.Console("silent"));
    const QString lost = QStringLiteral("spojení ztraceno od ");
    STUDIO_WAIT_FOR(window.IdentityPanel->text().startsWith(lost), kWaitMs);
    // "spojení ztraceno od 15:12:03"
    EXPECT_EQ(window.IdentityPanel->text().size(), lost.size() + 8)
        << window.IdentityPanel->text().toStdString();
    const QString since = window.IdentityPanel->text();
    EXPECT_TRUE(window.LinkMessage->text().contains(since))
        << window.LinkMessage->text().toStdString();
    EXPECT_TRUE(window.LinkMessage->text().contains(QStringLiteral("poslední chyba: ")))
        << window.LinkMessage->text().toStdString();
    EXPECT_FALSE(window.LinkMessage->text().startsWith(QStringLiteral("Připojen")));
    STUDIO_WAIT_FOR(window.Trend->StateLabel->text().contains(since + QStringLiteral(": AIN")),
                    kWaitMs);
    EXPECT_TRUE(window.HealthPanel->property("failing").toBool());
    // The address and speed asked for still stand; only the answer is missing.
    EXPECT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 1"));

    ASSERT_TRUE(sim.Console("answer"));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    EXPECT_EQ(window.LinkMessage->text(), connected);
    const std::size_t before = window.Trend->Store().Size();
    STUDIO_WAIT_FOR(window.Trend->Store().Size() > before + 2, kWaitMs);
    STUDIO_WAIT_FOR(!window.HealthPanel->property("failing").toBool(), kWaitMs);
    const QString state = window.Trend->StateLabel->text();
    EXPECT_TRUE(state.startsWith(QStringLiteral("Vzorkuje se – vzorků: "))) << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("chyba"))) << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("ztraceno"))) << state.toStdString();
}

// The requests the health panel counts: "požadavky 12, chyby 0" -> 12.
int CountedRequests(const QLabel& panel) {
    const QString text = panel.text();
    const QString prefix = QStringLiteral("požadavky ");
    if (!text.startsWith(prefix)) return -1;
    return text.mid(prefix.size(), text.indexOf(QLatin1Char(',')) - prefix.size()).toInt();
}

// The health counts every request the module received, whichever job made it: the identity,
// the Modul page's overview, a configuration read, a setting the module does not verify (and
// the read after it), and the trend's passes.
TEST_P(StudioLink, TheHealthCountsEveryRequestTheModuleReceived) {
    // AIN2's byte reads back 0 whatever is written.
    StartModule({"--stuck-config", "2=0"});
    StudioWindow window(Settings());
    window.show();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    const auto counted = [&] {
        return static_cast<std::size_t>(CountedRequests(*window.HealthPanel));
    };
    // The overview reads while its page is shown, and stops when another is.
    STUDIO_WAIT_FOR(Requests().size() > 3u + 11u + 8u, kWaitMs);
    studio::ConfigPage& page = *window.Config;
    window.Views->setCurrentWidget(&page);
    STUDIO_WAIT_FOR(!window.Module->Watching(), kWaitMs);
    STUDIO_WAIT_FOR(counted() == Requests().size(), kWaitMs)
        << window.HealthPanel->text().toStdString() << " against " << Requests().size();

    page.ReadModule();
    STUDIO_WAIT_FOR(!page.Busy(), kWaitMs);
    STUDIO_WAIT_FOR(counted() == Requests().size(), kWaitMs)
        << window.HealthPanel->text().toStdString() << " against " << Requests().size();
    const std::size_t afterRead = Requests().size();
    EXPECT_GT(afterRead, 3u + 30u);

    int row = -1;
    for (int r = 0; r < page.Table->rowCount(); ++r)
        if (page.Table->item(r, studio::ConfigPage::KeyColumn)->text() ==
            QStringLiteral("ain.2.range"))
            row = r;
    ASSERT_GE(row, 0);
    page.Table->setCurrentCell(row, studio::ConfigPage::KeyColumn);
    page.SetSelected(QStringLiteral("4-20mA"));
    STUDIO_WAIT_FOR(!page.Busy(), kWaitMs);
    STUDIO_WAIT_FOR(counted() == Requests().size(), kWaitMs)
        << window.HealthPanel->text().toStdString() << " against " << Requests().size();
    EXPECT_GT(Requests().size(), afterRead + 2);

    window.Views->setCurrentWidget(window.Trend);
    QTest::mouseClick(window.Trend->StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(window.Trend->Store().Size() >= 5, kWaitMs);
    QTest::mouseClick(window.Trend->StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(counted() == Requests().size(), kWaitMs)
        << window.HealthPanel->text().toStdString() << " against " << Requests().size();
}

// A library that keeps no count of its requests (here a module in the test's process, whose
// handles the file library does not know): the health counts each request the window made
// itself, a write and its read-back as two, and still matches the module's log, after a
// restore that writes and verifies every byte, and after restores stopped at the second byte
// of din.negation (item 10) by a read-back otherwise, a refused read-back and a refused write,
// whose signal word is then read to say what the module holds of it.
struct UncountedRestore {
    const char* name;
    int readBackAt;  // the Send after the reads of the old values that reads back 0x5A, 0: none
    int refusedAt;   // the Send after them that is refused, 0: none
    const char* said;
    // A failed check names the case, not the object's bytes.
    friend void PrintTo(const UncountedRestore& c, std::ostream* out) { *out << c.name; }
};

class StudioLinkUncounted : public StudioFixture,
                            public testing::WithParamInterface<UncountedRestore> {
  protected:
    // The page's texts from rq270ctl's catalogue are Czech, as the program binds them.
    StudioLinkUncounted() {
        setenv("RQ270_LOCALEDIR", RQ_TEST_LOCALEDIR, 1);
        studio::SpeakCzech();
    }
};

TEST_P(StudioLinkUncounted, TheHealthCountsAWriteAndItsReadBackAsTwoRequests) {
    const UncountedRestore& c = GetParam();
    InProcessModule module;
    StudioWindow window(SimLinkSettings(1, 1, 115200, 300));
    ShowOnPage(window, QStringLiteral("&Konfigurace"));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    studio::ConfigPage& page = *window.Config;
    window.Views->setCurrentWidget(&page);
    page.Backup(QString::fromStdString(dir.File("module.rq270")));
    STUDIO_WAIT_FOR(!page.Busy(), kWaitMs);
    ASSERT_TRUE(page.LoadFile(QString::fromStdString(dir.File("module.rq270"))));
    // The identity and the backup: 3 + 33 requests, each counted.
    STUDIO_WAIT_FOR(CountedRequests(*window.HealthPanel) == 36, kWaitMs)
        << window.HealthPanel->text().toStdString();
    ASSERT_EQ(module.Requests().size(), 36u);
    module.ClearLog();
    // The 33 reads of the old values come first, then item k's write (33 + 2k + 1) and its
    // read-back (33 + 2k + 2).
    if (c.readBackAt > 0) module.ReadBackAt(33 + c.readBackAt, 0x5A);
    if (c.refusedAt > 0) module.FailRequestAt(33 + c.refusedAt, drivers::rcRefused);
    page.Restore();
    STUDIO_WAIT_FOR(!page.Busy(), kWaitMs);
    EXPECT_TRUE(page.StateLabel->text().startsWith(QString::fromUtf8(c.said)))
        << page.StateLabel->text().toStdString();
    const std::size_t made = module.Requests().size();
    STUDIO_WAIT_FOR(CountedRequests(*window.HealthPanel) == static_cast<int>(36 + made), kWaitMs)
        << window.HealthPanel->text().toStdString() << " against " << 36 + made;
}

INSTANTIATE_TEST_SUITE_P(
    Restores, StudioLinkUncounted,
    testing::Values(UncountedRestore{"Done", 0, 0, "Zapsáno a ověřeno 33 z 33 bajtů"},
                    UncountedRestore{"ReadBackOtherwise", 22, 0,
                                     "Nedokončeno: ověření selhalo u din.negation"},
                    UncountedRestore{"ReadBackRefused", 0, 22, "Nedokončeno: zápis din.negation"},
                    UncountedRestore{"WriteRefused", 0, 21, "Nedokončeno: zápis din.negation"}),
    [](const testing::TestParamInfo<UncountedRestore>& info) { return info.param.name; });

// The relative luminance contrast of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// A failing link has a look of its own in the health panel, readable in a light and a dark
// palette; a linked one looks as the status bar does.
TEST_F(StudioLinkOnce, AFailingLinkHasALookOfItsOwnInALightAndADarkPalette) {
    StartModule();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    const std::pair<const char*, QPalette> palettes[] = {{"light", QPalette(Qt::white)},
                                                         {"dark", dark}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        StudioWindow window(Settings(9));  // nobody answers at 9
        window.setPalette(palette);
        window.show();
        STUDIO_WAIT_FOR(window.HealthPanel->property("failing").toBool(), kWaitMs);
        const QPalette failing = window.HealthPanel->palette();
        EXPECT_TRUE(window.HealthPanel->autoFillBackground());
        EXPECT_NE(failing.color(QPalette::Window), palette.color(QPalette::Window));
        EXPECT_GE(Contrast(failing.color(QPalette::Window), failing.color(QPalette::WindowText)),
                  7.0);
        EXPECT_TRUE(window.HealthPanel->font().bold());
        window.Connect(Settings(1));
        STUDIO_WAIT_FOR(!window.HealthPanel->property("failing").toBool(), kWaitMs);
        EXPECT_FALSE(window.HealthPanel->autoFillBackground());
        EXPECT_EQ(window.HealthPanel->palette().color(QPalette::WindowText),
                  window.palette().color(QPalette::WindowText));
        EXPECT_FALSE(window.HealthPanel->font().bold());
    }
}

// The page of the last session comes back only with a module: without one the window stays
// on the Modul page, which says why, and the page it had is kept for the next start.
TEST_F(StudioLinkOnce, AStartWithoutAModuleStaysOnTheModulPage) {
    StartModule();
    QSettings layout(QString::fromStdString(dir.File("rq270-studio.conf")), QSettings::IniFormat);
    layout.setValue(QStringLiteral("window/view"), 1);
    {
        StudioWindow window(Settings(9), &layout);
        window.show();
        STUDIO_WAIT_FOR(window.RetryButton->isEnabled(), kWaitMs);
        EXPECT_EQ(window.Views->currentIndex(), 0);
        EXPECT_EQ(window.IdentityPanel->text(), QStringLiteral("nepřipojeno"));
        EXPECT_FALSE(window.LinkMessage->text().startsWith(QStringLiteral("Připojen")));
        window.close();
    }
    EXPECT_EQ(layout.value(QStringLiteral("window/view")).toInt(), 1);
    StudioWindow window(Settings(9), &layout);
    window.show();
    STUDIO_WAIT_FOR(window.RetryButton->isEnabled(), kWaitMs);
    EXPECT_EQ(window.Views->currentIndex(), 0);
    // Linked on the user's word, the window shows the page it had.
    window.Connect(Settings(1));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    EXPECT_EQ(window.Views->currentWidget(), window.Trend);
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
        // The trend page comes with the first frame.
        STUDIO_WAIT_FOR(window.Trend != nullptr, 5000);
        window.resize(1333, 777);
        window.Views->setCurrentWidget(window.Trend);
        window.Trend->InputBoxes[2]->setChecked(false);
        window.Trend->LanesEdit->setText(QStringLiteral("4-6, 9"));
        window.Trend->IntervalSpin->setValue(250);
        window.Trend->ScaleCombo->setCurrentIndex(1);
        window.close();
    }
    StudioWindow again(Settings(), &layout);
    again.show();
    EXPECT_EQ(again.size(), QSize(1333, 777));
    // The trend page comes back once the module answers.
    STUDIO_WAIT_EQ(again.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), 5000);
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
