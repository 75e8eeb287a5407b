// The configuration's page against rq270-sim: a backup that rq270ctl reads, a change made in
// the module found by the comparison in exactly its row, a restore that writes and verifies
// every byte in order, a byte the module does not keep stopping the restore there, a stop
// that says how far the restore got, and a single setting written and verified.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "link/ConfigMemory.h"
#include "service/BackupFile.h"
#include "studio/ConfigPage.h"
#include "studio/StudioLanguage.h"
#include "studio/StudioWindow.h"
#include "tests/studio/ConfigPageFixture.h"

namespace studio_test {
namespace {

using studio::ConfigPage;
using studio::StudioWindow;

constexpr int kWaitMs = 20000;

std::string Hex(int value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

// The write and the read-back of `value` at `address`, as the module logs them.
std::vector<std::string> WriteAndVerify(int address, int value) {
    const std::string a = Hex(address);
    const std::string v = Hex(value);
    return {"address=1 command=103 channel=0 b=00 " + a + " " + a + " " + v + " " + v,
            "address=1 command=102 channel=0 b=00 " + a + " " + a + " 00 00"};
}

// The reads of `addresses` that come first: the old values of the log of writes.
std::vector<std::string> ReadFirst(const std::vector<uint8_t>& addresses) {
    std::vector<std::string> reads;
    for (const uint8_t a : addresses)
        reads.push_back("address=1 command=102 channel=0 b=00 " + Hex(a) + " " + Hex(a) + " 00 00");
    return reads;
}

class StudioConfig : public ConfigPageFixture {
  protected:
    // The page's texts from rq270ctl's catalogue are Czech, as the program binds them.
    StudioConfig() {
        setenv("RQ270_LOCALEDIR", RQ_TEST_LOCALEDIR, 1);
        studio::SpeakCzech();
    }
};

TEST_P(StudioConfig, BackupChangeCompareRestoreCompare) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    const QString file = QString::fromStdString(dir.File("module.rq270"));
    page.Backup(file);
    Done(page);
    EXPECT_EQ(page.StateLabel->text(), QStringLiteral("Záloha uložena do ") + file);
    EXPECT_EQ(page.Table->item(RowOf(page, "address"), ConfigPage::ModuleColumn)->text(),
              QStringLiteral("1"));
    // What the studio writes rq270ctl reads: no difference.
    std::string out;
    EXPECT_EQ(CtlBeside(window, "config diff " + file.toStdString(), &out), 0) << out;

    // A change in the module, made behind the studio's back.
    ASSERT_EQ(CtlBeside(window, "config set ain.2.range=4-20mA", &out), 0) << out;
    ASSERT_TRUE(page.LoadFile(file));
    page.ReadModule();
    Done(page);
    EXPECT_EQ(Marked(page), std::vector<std::string>{"ain.2.range"});
    EXPECT_EQ(page.DifferingKeys(), std::vector<std::string>{"ain.2.range"});
    const int row = RowOf(page, "ain.2.range");
    EXPECT_EQ(page.Table->item(row, ConfigPage::ModuleColumn)->text(), QStringLiteral("4-20mA"));
    EXPECT_NE(page.Table->item(row, ConfigPage::FileColumn)->text(), QStringLiteral("4-20mA"));

    // The restore reads every byte of every setting first, then writes and verifies each, in
    // order.
    const std::size_t before = Requests().size();
    rqlink::ConfigImage image{};
    std::string error;
    ASSERT_TRUE(ctl::ParseBackup(dir.Read("module.rq270"), image, error)) << error;
    QTest::mouseClick(page.RestoreButton, Qt::LeftButton);
    Done(page);
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    const int count = static_cast<int>(addresses.size());
    EXPECT_TRUE(page.StateLabel->text().startsWith(
        QStringLiteral("Zapsáno a ověřeno %1 z %1 bajtů").arg(count)))
        << page.StateLabel->text().toStdString();
    EXPECT_EQ(page.Progress->value(), count);
    const std::vector<std::string> all = Requests();
    std::vector<std::string> expected = ReadFirst(addresses);
    for (const uint8_t a : addresses)
        for (const std::string& r : WriteAndVerify(a, image[a])) expected.push_back(r);
    ASSERT_GE(all.size(), before + expected.size());
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before),
                                       all.begin() + static_cast<long>(before + expected.size())),
              expected);
    // Read again afterwards: nothing differs.
    EXPECT_TRUE(Marked(page).empty());
    EXPECT_TRUE(page.DifferingKeys().empty());
    EXPECT_EQ(CtlBeside(window, "config diff " + file.toStdString(), &out), 0) << out;
}

// One lost reply does not spoil a backup: the byte is asked once more, and the link's health
// says so.
TEST_P(StudioConfig, ABackupWhoseReplyIsLostAsksThatByteOnceMore) {
    StartModule({"--drop-reply", "5"});  // after the identity, the second byte's
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    const QString file = QString::fromStdString(dir.File("module.rq270"));
    page.Backup(file);
    Done(page);
    EXPECT_EQ(page.StateLabel->text(), QStringLiteral("Záloha uložena do ") + file);
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        const std::string a = Hex(addresses[k]);
        expected.push_back("address=1 command=102 channel=0 b=00 " + a + " " + a + " 00 00");
        if (k == 1) expected.push_back(expected.back());
    }
    const std::vector<std::string> all = Requests();
    ASSERT_EQ(all.size(), 3 + expected.size());
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()), expected);
    STUDIO_WAIT_FOR(window.HealthPanel->text().endsWith(
                        QStringLiteral(", chyby 0, zopakováno po vypršení času 1")),
                    kWaitMs)
        << window.HealthPanel->text().toStdString();
    std::string out;
    EXPECT_EQ(CtlBeside(window, "config diff " + file.toStdString(), &out), 0) << out;
}

TEST_P(StudioConfig, ARestoreTheModuleDoesNotVerifyStopsAtThatItem) {
    // Address 2 (AIN2's byte) reads back 0 whatever is written.
    StartModule({"--stuck-config", "2=0"});
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    page.ReadModule();
    Done(page);
    // A file that asks for 4-20 mA on AIN2.
    ctl::BackupHeader header;
    rqlink::ConfigImage image{};
    std::string error;
    page.Backup(QString::fromStdString(dir.File("start.rq270")));
    Done(page);
    ASSERT_TRUE(ctl::ParseBackup(dir.Read("start.rq270"), image, error)) << error;
    ASSERT_TRUE(
        rqlink::SetSettingText(*rqlink::FindSetting("ain.2.range"), "4-20mA", image, error));
    dir.Write("stuck.rq270", ctl::BackupText(header, image));
    ASSERT_TRUE(page.LoadFile(QString::fromStdString(dir.File("stuck.rq270"))));
    const std::size_t before = Requests().size();
    page.Restore();
    Done(page);

    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    std::size_t at = 0;
    while (addresses[at] != 2) ++at;
    EXPECT_TRUE(page.StateLabel->text().startsWith(
        QStringLiteral("Nedokončeno: ověření selhalo u ain.2.range/ain.2.unit (konfigurační "
                       "adresa 2): zapsáno %1, modul vrátil 0; %2 z %3 bajtů před ním je zapsáno "
                       "a ověřeno, žádný po něm")
            .arg(image[2])
            .arg(at)
            .arg(addresses.size())))
        << page.StateLabel->text().toStdString();
    // The bytes were read first, the writes went up to that item and no further; then the
    // module was read again.
    const std::vector<std::string> all = Requests();
    std::vector<std::string> expected = ReadFirst(addresses);
    for (std::size_t k = 0; k <= at; ++k)
        for (const std::string& r : WriteAndVerify(addresses[k], image[addresses[k]]))
            expected.push_back(r);
    ASSERT_GE(all.size(), before + expected.size());
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before),
                                       all.begin() + static_cast<long>(before + expected.size())),
              expected);
    for (std::size_t k = before + expected.size(); k < all.size(); ++k)
        EXPECT_EQ(all[k].find("command=103"), std::string::npos) << all[k];
    EXPECT_EQ(Marked(page), std::vector<std::string>{"ain.2.range"});
}

// Every byte written and verified is not yet a restore: the final read finds the cell that
// lost its byte, the page says so and marks the setting.
TEST_P(StudioConfig, ARestoreWhoseByteIsLostAfterItsVerificationIsNotDone) {
    StartModule({"--fading-config", "22=5"});
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    BackUpAndLoad(page, "module.rq270");
    page.Restore();
    Done(page);
    EXPECT_TRUE(page.StateLabel->text().startsWith(
        QStringLiteral("Nedokončeno: všech 33 bajtů se zapsalo a ověřilo, ale závěrečné čtení je "
                       "našlo jinak; cal.2.voltage: modul drží 5, zapsáno bylo 0")))
        << page.StateLabel->text().toStdString();
    EXPECT_EQ(Marked(page), std::vector<std::string>{"cal.2.voltage"});
}

TEST_P(StudioConfig, AStoppedRestoreSaysHowFarItGot) {
    // Slow replies, so that the stop comes while the restore runs.
    StartModule({"--delay-ms", "15"});
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    BackUpAndLoad(page, "module.rq270");
    const std::size_t before = Requests().size();
    page.Restore();
    STUDIO_WAIT_FOR(page.Progress->value() >= 2, kWaitMs);
    EXPECT_TRUE(page.StopButton->isEnabled());
    // Closing the window meanwhile is refused with a notice: the stop is the user's.
    window.Views->setCurrentIndex(0);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Views->currentWidget(), window.Config);
    EXPECT_NE(window.findChild<QMessageBox*>(QStringLiteral("WritingNotice")), nullptr);
    QTest::mouseClick(page.StopButton, Qt::LeftButton);
    Done(page);
    const QRegularExpression said(
        QStringLiteral("^Nedokončeno: přerušeno po (\\d+) z (\\d+) bajtů, každý zapsán a ověřen; "
                       "naposledy zapsáno .*, nic dalšího"));
    const QRegularExpressionMatch match = said.match(page.StateLabel->text());
    ASSERT_TRUE(match.hasMatch()) << page.StateLabel->text().toStdString();
    const int written = match.captured(1).toInt();
    EXPECT_GE(written, 2);
    EXPECT_LT(written, match.captured(2).toInt());
    int writes = 0;
    const std::vector<std::string> all = Requests();
    for (std::size_t k = before; k < all.size(); ++k)
        writes += all[k].find("command=103") != std::string::npos ? 1 : 0;
    EXPECT_EQ(writes, written);
    EXPECT_TRUE(window.close());
}

TEST_P(StudioConfig, ASingleSettingIsWrittenAndVerified) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    page.ReadModule();
    Done(page);
    const int row = RowOf(page, "ain.0.range");
    page.Table->setCurrentCell(row, ConfigPage::KeyColumn);
    EXPECT_EQ(page.ValueEdit->text(), page.Table->item(row, ConfigPage::ModuleColumn)->text());
    // A value the setting does not take is refused before anything is sent.
    const std::size_t before = Requests().size();
    page.SetSelected(QStringLiteral("7V"));
    EXPECT_FALSE(page.Busy());
    EXPECT_TRUE(page.StateLabel->text().startsWith(QStringLiteral("ain.0.range=7V: ")));
    EXPECT_EQ(Requests().size(), before);

    page.ValueEdit->setText(QStringLiteral("5V"));
    QTest::mouseClick(page.SetButton, Qt::LeftButton);
    Done(page);
    EXPECT_TRUE(page.StateLabel->text().startsWith(QStringLiteral("Zapsáno a ověřeno 1 z 1 bajtů")))
        << page.StateLabel->text().toStdString();
    EXPECT_EQ(page.Table->item(row, ConfigPage::ModuleColumn)->text(), QStringLiteral("5V"));
    const std::vector<std::string> all = Requests();
    ASSERT_GE(all.size(), before + 3);
    // The byte is read first; the unit half of it is kept: the module's byte 0 becomes range
    // 1 (5 V).
    std::vector<std::string> expected = ReadFirst({0});
    for (const std::string& r : WriteAndVerify(0, 1)) expected.push_back(r);
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before),
                                       all.begin() + static_cast<long>(before + 3)),
              expected);
}

// The meanings are Czech as the windows are, also where the user's locale is not (here "C"),
// and stay Czech after a commissioning report made in English.
TEST_P(StudioConfig, TheMeaningsAreCzechWhateverTheLocale) {
    setenv("RQ270_LOCALEDIR", RQ_TEST_LOCALEDIR, 1);
    unsetenv("LANGUAGE");
    std::setlocale(LC_MESSAGES, "C");
    studio::SpeakCzech();
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    const ConfigPage& page = *window.Config;
    const auto meaning = [&page](const char* key) {
        return page.Table->item(RowOf(page, key), ConfigPage::MeaningColumn)->text();
    };
    EXPECT_EQ(meaning("address"),
              QStringLiteral("adresa modulu na sběrnici, 0-255 (platí od jeho příštího startu)"));
    EXPECT_EQ(meaning("ain.count"), QStringLiteral("počet měřených analogových vstupů, 1-6"));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioConfig, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace studio_test
