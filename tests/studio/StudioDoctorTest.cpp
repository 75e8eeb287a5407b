// "Diagnostika…": the doctor's checks on the window's link, run on the link's thread, which
// lets the link go for them and opens it again; and the support bundle saved from the dialog.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <atomic>
#include <string>

#include "doctor/TarGz.h"
#include "studio/DoctorDialog.h"
#include "studio/StudioWindow.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::DoctorDialog;
using studio::StudioWindow;

constexpr int kWaitMs = 30000;

class StudioDoctor : public StudioBothPaths {
  protected:
    // The window linked to the module, then the dialog's checks to their end.
    void Check(StudioWindow& window, DoctorDialog& dialog, const QString& bundle = QString()) {
        QSignalSpy finished(&dialog, &DoctorDialog::Finished);
        dialog.Run(bundle);
        EXPECT_FALSE(dialog.CloseButton->isEnabled());
        STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0) << dialog.Lines->toPlainText().toStdString();
        EXPECT_TRUE(dialog.CloseButton->isEnabled());
        // The window's link is back.
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    }
};

TEST_P(StudioDoctor, TheChecksRunOnTheWindowsLinkWhichComesBackAfterThem) {
    StartModule();
    StudioWindow window(Settings());
    // Away from the Modul page, whose overview would read the module too.
    ShowOnPage(window, QStringLiteral("&Konfigurace"));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    ASSERT_NE(window.DoctorAction, nullptr);
    EXPECT_EQ(window.DoctorAction->text(), QStringLiteral("&Diagnostika…"));
    const std::size_t before = Requests().size();
    // The job's entry, heard on the thread it runs on.
    std::atomic<bool> onLinksThread{false};
    QObject::connect(
        window.Link().Worker(), &studio::LinkWorker::JobEntered, window.Link().Worker(),
        [&](const char* entry) {
            if (std::string(entry) == "DoctorDialog::RunOnLink")
                onLinksThread = window.Link().Worker()->OnWorkerThread();
        },
        Qt::DirectConnection);
    DoctorDialog dialog(window.Link(), Settings(), true, &window);
    Check(window, dialog);
    EXPECT_TRUE(onLinksThread);
    const QStringList lines = dialog.Lines->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("✓ "))) << line.toStdString();
    EXPECT_TRUE(dialog.Lines->toPlainText().contains(QStringLiteral("RQ-270   v.1.03")));
    // The doctor's identity and round trip, then the window's link opened again (without the
    // bytes: the extra byte of each identity reply goes out again with the next request).
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round) {
        for (int ch = 0; ch < 3; ++ch)
            expected.push_back("address=1 command=200 channel=" + std::to_string(ch));
        for (int k = 0; round == 0 && k < 20; ++k)
            expected.push_back("address=1 command=200 channel=0");
    }
    const std::vector<std::string> all = Requests();
    std::vector<std::string> asked;
    for (std::size_t k = before; k < all.size(); ++k)
        asked.push_back(all[k].substr(0, all[k].find(" b=")));
    EXPECT_EQ(asked, expected);
}

TEST_P(StudioDoctor, TheBundleNamesTheStudioAndItsQt) {
    StartModule();
    StudioWindow window(Settings());
    window.show();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    DoctorDialog dialog(window.Link(), Settings(), true, &window);
    const std::string file = dir.File("support.tar.gz");
    Check(window, dialog, QString::fromStdString(file));
    EXPECT_TRUE(dialog.Message->text().contains(QString::fromStdString(file)))
        << dialog.Message->text().toStdString();
    std::string tar;
    ASSERT_TRUE(doctor::Gunzip(dir.Read("support.tar.gz"), tar));
    std::vector<std::string> names;
    std::vector<std::string> contents;
    ASSERT_TRUE(doctor::TarNames(tar, names, &contents));
    std::string versions;
    bool backup = false;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k].find("/versions.txt") != std::string::npos) versions = contents[k];
        backup = backup || names[k].find("/config-backup.txt") != std::string::npos;
    }
    EXPECT_EQ(versions.rfind("rq270-studio ", 0), 0u) << versions;
    EXPECT_NE(versions.find(std::string("\nQt ") + qVersion() + "\n"), std::string::npos)
        << versions;
    EXPECT_TRUE(backup);
}

TEST(StudioDoctorDeathTest, TheJobEnteredFromAnotherThreadStopsNamingItself) {
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "the check stops debug builds only";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    studio::StudioLink link;
    EXPECT_DEATH(DoctorDialog::RunOnLink(*link.Worker(), TData(), false, "", nullptr),
                 "ASSERT failure in DoctorDialog::RunOnLink: .*off the link's thread");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioDoctor, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace studio_test
