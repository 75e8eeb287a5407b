// The configuration's page against rq270-sim: a backup that rq270ctl reads, a change made in
// the module found by the comparison in exactly its row, a restore that writes and verifies
// every byte in order, a byte the module does not keep stopping the restore there, a stop
// that says how far the restore got, and a single setting written and verified.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>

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
    RestoreAsked(page);
    Done(page);
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    const int count = static_cast<int>(addresses.size());
    EXPECT_TRUE(page.StateLabel->text().startsWith(
        QStringLiteral("Zapsáno a ověřeno %1 z %1 bajtů").arg(count)))
        << page.StateLabel->text().toStdString();
    EXPECT_EQ(page.Progress->value(), count);
    EXPECT_EQ(page.Progress->text(), QStringLiteral("zapsáno a ověřeno %1 z %1 bajtů").arg(count));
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
                       "naposledy zapsáno (.*), nic dalšího"));
    const QRegularExpressionMatch match = said.match(page.StateLabel->text());
    ASSERT_TRUE(match.hasMatch()) << page.StateLabel->text().toStdString();
    const int written = match.captured(1).toInt();
    EXPECT_GE(written, 2);
    EXPECT_LT(written, match.captured(2).toInt());
    int writes = 0;
    std::string lastWrite;
    const std::vector<std::string> all = Requests();
    for (std::size_t k = before; k < all.size(); ++k) {
        if (all[k].find("command=103") == std::string::npos) continue;
        ++writes;
        lastWrite = all[k];
    }
    EXPECT_EQ(writes, written);
    // The byte named as the last written is the one the module last received a write of:
    // "b=00 aa aa vv vv", its address twice in hexadecimal.
    const std::size_t b = lastWrite.find(" b=00 ");
    ASSERT_NE(b, std::string::npos) << lastWrite;
    const int lastAddress = std::stoi(lastWrite.substr(b + 6, 2), nullptr, 16);
    EXPECT_TRUE(
        match.captured(3).endsWith(QStringLiteral("(konfigurační adresa %1)").arg(lastAddress)))
        << match.captured(3).toStdString() << " against " << lastWrite;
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
    EXPECT_TRUE(page.StateLabel->text().startsWith(QStringLiteral("Zapsáno a ověřeno 1 z 1 bajtu")))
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

// A file of two settings other than the module's: ain.2.range and din.negation.
std::string OtherFile(const std::string& backup) {
    rqlink::ConfigImage image{};
    std::string error;
    EXPECT_TRUE(ctl::ParseBackup(backup, image, error)) << error;
    EXPECT_TRUE(
        rqlink::SetSettingText(*rqlink::FindSetting("ain.2.range"), "4-20mA", image, error));
    EXPECT_TRUE(
        rqlink::SetSettingText(*rqlink::FindSetting("din.negation"), "0x12345678", image, error));
    return ctl::BackupText({}, image);
}

// The module's memory as rq270-sim keeps it in its file ("A=V" lines).
rqlink::ConfigImage MemoryOf(const std::string& text) {
    rqlink::ConfigImage image{};
    for (const std::string& line : Lines(text)) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        const int address = std::stoi(line.substr(0, equals));
        if (address >= 0 && address < kConfigAddressCount)
            image.at(static_cast<std::size_t>(address)) =
                static_cast<uint8_t>(std::stoi(line.substr(equals + 1)));
    }
    return image;
}

int Writes(const std::vector<std::string>& requests, std::size_t from) {
    int writes = 0;
    for (std::size_t k = from; k < requests.size(); ++k)
        writes += requests[k].find("command=103") != std::string::npos ? 1 : 0;
    return writes;
}

// The restore button asks first, naming the module and the settings that change; Escape,
// Return and "Zrušit" send nothing; "Obnovit" writes.
TEST_P(StudioConfig, ARestoreAsksFirstAndOnlyItsYesWrites) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    BackUpAndLoad(page, "module.txt");
    const QString file = QString::fromStdString(dir.File("other.txt"));
    dir.Write("other.txt", OtherFile(dir.Read("module.txt")));
    ASSERT_TRUE(page.LoadFile(file));
    const int settings = static_cast<int>(rqlink::ConfigSettings().size());
    const std::size_t before = Requests().size();
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
    } cancels[] = {
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"Zrusit",
         [](QMessageBox& box) {
             QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("RestoreNo")),
                               Qt::LeftButton);
         }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(page.RestoreButton, Qt::LeftButton);
        QMessageBox* box = Question(page);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(),
                  QStringLiteral("Přepsat nastavení modulu RQ-270   v.1.03 na adrese 1 "
                                 "nastavením ze souboru %1?")
                      .arg(file));
        EXPECT_TRUE(box->informativeText().startsWith(
            QStringLiteral("Podle posledního čtení modulu se změní 2 z %1 nastavení: ain.2.range, "
                           "din.negation.")
                .arg(settings)))
            << box->informativeText().toStdString();
        const QPointer<QMessageBox> asked(box);
        c.answer(*box);
        STUDIO_WAIT_FOR(asked.isNull(), kWaitMs);
        // Room for a request that must not come.
        QTest::qWait(300);
        EXPECT_FALSE(page.Busy());
        EXPECT_EQ(Requests().size(), before);
        EXPECT_EQ(Marked(page), (std::vector<std::string>{"ain.2.range", "din.negation"}));
    }
    RestoreAsked(page);
    Done(page);
    const int count = static_cast<int>(rqlink::AllSettingAddresses().size());
    EXPECT_TRUE(page.StateLabel->text().startsWith(
        QStringLiteral("Zapsáno a ověřeno %1 z %1 bajtů").arg(count)))
        << page.StateLabel->text().toStdString();
    EXPECT_EQ(Writes(Requests(), before), count);
    EXPECT_TRUE(Marked(page).empty());
}

// Return in the value field presses nothing, the value changed or not; only "Zapsat a ověřit"
// writes.
TEST_P(StudioConfig, ReturnInTheValueFieldWritesNothing) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    page.ReadModule();
    Done(page);
    const int row = RowOf(page, "ain.0.range");
    page.Table->setCurrentCell(row, ConfigPage::KeyColumn);
    const QString held = page.Table->item(row, ConfigPage::ModuleColumn)->text();
    const QString other =
        held == QStringLiteral("5V") ? QStringLiteral("10V") : QStringLiteral("5V");
    const std::size_t before = Requests().size();
    page.ValueEdit->setFocus();
    for (const QString& text : {held, other}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(text.toStdString() + (key == Qt::Key_Return ? " Return" : " Enter"));
            page.ValueEdit->setText(text);
            QTest::keyClick(page.ValueEdit, key);
            QTest::qWait(200);
            EXPECT_FALSE(page.Busy());
            EXPECT_EQ(Requests().size(), before);
        }
    }
    EXPECT_EQ(page.Table->item(row, ConfigPage::ModuleColumn)->text(), held);
    QTest::mouseClick(page.SetButton, Qt::LeftButton);
    Done(page);
    EXPECT_EQ(page.Table->item(row, ConfigPage::ModuleColumn)->text(), other);
    EXPECT_EQ(Writes(Requests(), before), 1);
}

// A restore cut at the write of din.negation's second byte (that write's reply is lost):
// the module then stops answering for the rest of the restore, or for the account of the
// half-written word and part of the read after it, or answers again at once. The page says
// how far the restore got in rq270ctl's words, the bar stays at the bytes written, and the
// table holds what the module's memory holds where it was read and "neznámá" elsewhere.
TEST_P(StudioConfig, ACutRestoreSaysHowFarItGotAndShowsOnlyWhatWasRead) {
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    const std::vector<uint8_t> word =
        rqlink::SettingAddresses(*rqlink::FindSetting("din.negation"));
    std::size_t cut = 0;  // the item of din.negation's second byte
    while (addresses[cut] != word.at(1)) ++cut;
    // After the identity (3), the page's backup and the reads before the write (33 each), the
    // reply of the cut item's write.
    const int written = 3 + 2 * static_cast<int>(addresses.size()) + 2 * static_cast<int>(cut) + 1;
    const int count = static_cast<int>(addresses.size());
    const struct {
        const char* name;
        std::vector<int> lost;  // replies lost after the write's, counted from it
        std::size_t readBack;   // bytes the read after the restore gets
        const char* word;       // what is said of din.negation
    } cases[] = {
        // The write, the word's read and the first read after it, each read asked twice.
        {"TheModuleStopsAnswering",
         {0, 1, 2, 3, 4},
         0,
         "din.negation může být zapsáno napůl: co z něj modul drží, nelze přečíst zpět"},
        {"TheReadAfterItFailsPartway",
         {0, 1, 2, 8, 9},
         5,
         "din.negation může být zapsáno napůl: co z něj modul drží, nelze přečíst zpět"},
        {"OneReplyIsLost", {0}, addresses.size(), "din.negation je zapsáno napůl: modul drží "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Stop();
        std::remove(dir.File("memory.txt").c_str());
        std::vector<std::string> faults;
        for (const int k : c.lost) {
            faults.push_back("--drop-reply");
            faults.push_back(std::to_string(written + k));
        }
        StartModule(faults);
        StudioWindow window(Settings());
        Open(window);
        ConfigPage& page = *window.Config;
        BackUpAndLoad(page, "module.txt");
        dir.Write("other.txt", OtherFile(dir.Read("module.txt")));
        ASSERT_TRUE(page.LoadFile(QString::fromStdString(dir.File("other.txt"))));
        rqlink::ConfigImage file{};
        std::string error;
        ASSERT_TRUE(ctl::ParseBackup(dir.Read("other.txt"), file, error)) << error;
        const std::size_t before = Requests().size();
        RestoreAsked(page);
        Done(page);

        const QString said = page.StateLabel->text();
        for (const QString& part :
             {QStringLiteral("Nedokončeno: zápis din.negation (konfigurační adresa %1) selhal (")
                  .arg(word.at(1)),
              QStringLiteral("; %1 z %2 bajtů před ním je zapsáno a ověřeno, žádný po něm; modul "
                             "ten bajt (%3) mohl, ale nemusel přijmout; ")
                  .arg(cut)
                  .arg(count)
                  .arg(file[word.at(1)]),
              QString::fromUtf8(c.word)})
            EXPECT_TRUE(said.contains(part))
                << said.toStdString() << "\n  lacks " << part.toStdString();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Nedokončeno: "))) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("; modul poté nelze přečíst: ")),
                  c.readBack < addresses.size())
            << said.toStdString();
        // The bar: the bytes written and verified.
        EXPECT_EQ(page.Progress->value(), static_cast<int>(cut));
        EXPECT_EQ(page.Progress->text(),
                  QStringLiteral("zapsáno a ověřeno %1 z %2 bajtů").arg(cut).arg(count));
        EXPECT_EQ(Writes(Requests(), before), static_cast<int>(cut) + 1);

        // The table against the module's memory: a setting is shown when every byte of it was
        // read after the restore, "neznámá" otherwise.
        const rqlink::ConfigImage memory = MemoryOf(dir.Read("memory.txt"));
        std::vector<bool> read(kConfigAddressCount, false);
        for (std::size_t k = 0; k < c.readBack; ++k) read[addresses[k]] = true;
        std::vector<std::string> unknown;
        for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
            bool known = true;
            for (const uint8_t a : rqlink::SettingAddresses(s)) known = known && read[a];
            const int row = RowOf(page, s.Key);
            const QString shown = page.Table->item(row, ConfigPage::ModuleColumn)->text();
            const QString mark = page.Table->item(row, ConfigPage::DiffColumn)->text();
            if (!known) unknown.push_back(s.Key);
            EXPECT_EQ(shown, known ? QString::fromStdString(rqlink::SettingText(s, memory))
                                   : QStringLiteral("neznámá"))
                << s.Key;
            EXPECT_EQ(mark, !known                                  ? QStringLiteral("?")
                            : rqlink::SettingEqual(s, memory, file) ? QString()
                                                                    : QStringLiteral("≠"))
                << s.Key;
        }
        EXPECT_EQ(page.UnknownKeys(), unknown);
        // The restore reached din.negation: what came before it is the file's, the word's
        // first byte among it.
        EXPECT_EQ(memory[word.at(0)], file[word.at(0)]);
        EXPECT_EQ(memory[2], file[2]);

        // Once the module answers, a read shows all of it.
        page.ReadModule();
        Done(page);
        EXPECT_TRUE(page.UnknownKeys().empty()) << page.StateLabel->text().toStdString();
        for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings())
            EXPECT_EQ(page.Table->item(RowOf(page, s.Key), ConfigPage::ModuleColumn)->text(),
                      QString::fromStdString(rqlink::SettingText(s, memory)))
                << s.Key;
    }
}

// The module unplugged while a restore runs (rq270-sim ended): the page says how far it got,
// the bar stays at the bytes written and verified, which are the file's in the module's
// memory, and nothing of the module is shown as known.
TEST_P(StudioConfig, AModuleUnpluggedDuringARestoreLeavesItsAccountAndNothingKnown) {
    // Slow replies, so that the module goes while the restore runs.
    StartModule({"--delay-ms", "15"});
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    BackUpAndLoad(page, "module.txt");
    dir.Write("other.txt", OtherFile(dir.Read("module.txt")));
    ASSERT_TRUE(page.LoadFile(QString::fromStdString(dir.File("other.txt"))));
    rqlink::ConfigImage file{};
    std::string error;
    ASSERT_TRUE(ctl::ParseBackup(dir.Read("other.txt"), file, error)) << error;
    page.Restore();
    STUDIO_WAIT_FOR(page.Progress->value() >= 5, kWaitMs);
    sim.Stop();
    Done(page);

    const QString said = page.StateLabel->text();
    const QRegularExpression account(
        QStringLiteral("^Nedokončeno: zápis .* selhal \\(.*\\); (\\d+) z 33 bajtů před ním je "
                       "zapsáno a ověřeno, žádný po něm; modul ten bajt \\(\\d+\\) mohl, ale "
                       "nemusel přijmout"));
    const QRegularExpressionMatch match = account.match(said);
    ASSERT_TRUE(match.hasMatch()) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("; modul poté nelze přečíst: ")))
        << said.toStdString();
    const int verified = match.captured(1).toInt();
    EXPECT_GE(verified, 5);
    EXPECT_EQ(page.Progress->value(), verified);
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    const rqlink::ConfigImage memory = MemoryOf(dir.Read("memory.txt"));
    for (int k = 0; k < verified; ++k)
        EXPECT_EQ(memory[addresses[static_cast<std::size_t>(k)]],
                  file[addresses[static_cast<std::size_t>(k)]])
            << "item " << k;
    std::vector<std::string> all;
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
        all.push_back(s.Key);
        EXPECT_EQ(page.Table->item(RowOf(page, s.Key), ConfigPage::ModuleColumn)->text(),
                  QStringLiteral("neznámá"))
            << s.Key;
    }
    EXPECT_EQ(page.UnknownKeys(), all);
    EXPECT_TRUE(Marked(page).empty());
    // Nothing unknown is written from: a single setting waits for a read.
    const std::size_t before = Requests().size();
    page.Table->setCurrentCell(RowOf(page, "ain.0.unit"), ConfigPage::KeyColumn);
    EXPECT_TRUE(page.ValueEdit->text().isEmpty());
    page.SetSelected(QStringLiteral("%"));
    EXPECT_FALSE(page.Busy());
    EXPECT_TRUE(page.StateLabel->text().startsWith(
        QStringLiteral("ain.0.unit: hodnota v modulu není známa")))
        << page.StateLabel->text().toStdString();
    EXPECT_EQ(Requests().size(), before);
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
