// The files the studio saves where the user picked them (a backup, a report): the save dialog
// asked before replacing a file, so an existing one is replaced, through the user's own link
// its target; a link of another user or a link to nothing is refused with the page's text,
// and the files outside keep their checksums.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "studio/ConfigPage.h"
#include "studio/StudioLanguage.h"
#include "studio/StudioWindow.h"
#include "tests/cli/PlantedFiles.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using ctl_test::Checksum;
using ctl_test::FolderState;
using studio::ConfigPage;
using studio::StudioWindow;

constexpr int kWaitMs = 20000;

// What lies at the file picked (hold/pick.EXT) before the save.
struct Picked {
    const char* Name;
    std::function<bool(const std::string& hold, const std::string& ext)> Arrange;
    bool NeedsRoot;
    bool Saved;
    const char* Receiver;  // in hold/: what receives the bytes when saved
    const char* Said;      // part of the refusal: the link's target or owner
};

const Picked kPicked[] = {
    {"NewFile", [](const std::string&, const std::string&) { return true; }, false, true, "pick",
     ""},
    {"ExistingFile",
     [](const std::string& h, const std::string& e) {
         WriteFileBytes(h + "/pick" + e, "kept\n");
         return true;
     },
     false, true, "pick", ""},
    {"OwnLink",
     [](const std::string& h, const std::string& e) {
         WriteFileBytes(h + "/mine" + e, "kept\n");
         return ctl_test::PlantLink("mine" + e, h + "/pick" + e);
     },
     false, true, "mine", ""},
    {"DanglingLink",
     [](const std::string& h, const std::string& e) {
         return ctl_test::PlantLink("../outside/created" + e, h + "/pick" + e);
     },
     false, false, "", "../outside/created"},
    {"AnotherUsersLink",
     [](const std::string& h, const std::string& e) {
         return ctl_test::PlantLink("../outside/victimA", h + "/pick" + e) &&
                ctl_test::GiveLinkAway(h + "/pick" + e);
     },
     true, false, "", "(uid 65534)"},
};

class StudioSavedFiles : public StudioBothPaths {
  protected:
    void SetUp() override {
        StudioBothPaths::SetUp();
        setenv("RQ270_LOCALEDIR", RQ_TEST_LOCALEDIR, 1);
        studio::SpeakCzech();
    }
    void Open(StudioWindow& window) {
        window.show();
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    }
    // Runs `save` into hold/pick.EXT for each case: `said` is what the studio then says.
    void ForEachCase(const std::string& ext, const char* savedText, const char* refusedText,
                     const std::function<QString(const std::string& path)>& save,
                     const char* starts) {
        ASSERT_EQ(::mkdir(dir.File("outside").c_str(), 0755), 0);
        dir.Write("outside/victimA", "someone else's file\n");
        const auto outside = FolderState(dir.File("outside"));
        for (const Picked& c : kPicked) {
            SCOPED_TRACE(c.Name);
            if (c.NeedsRoot && ::geteuid() != 0) continue;  // only root may plant another's link
            const std::string hold = dir.File(std::string("case-") + c.Name + ext);
            ASSERT_EQ(::mkdir(hold.c_str(), 0755), 0);
            ASSERT_TRUE(c.Arrange(hold, ext));
            auto before = FolderState(hold);
            const std::string path = hold + "/pick" + ext;
            const QString said = save(path);
            if (c.Saved) {
                EXPECT_TRUE(said.startsWith(QString::fromUtf8(savedText))) << said.toStdString();
                const std::string receiver = hold + "/" + c.Receiver + ext;
                EXPECT_EQ(ReadFileBytes(receiver).rfind(starts, 0), 0u);
                before[std::string(c.Receiver) + ext] =
                    std::to_string(Checksum(ReadFileBytes(receiver)));
            } else {
                EXPECT_TRUE(
                    said.startsWith(QString::fromUtf8(refusedText) + QString::fromStdString(path)))
                    << said.toStdString();
                EXPECT_TRUE(said.contains(QString::fromUtf8(c.Said))) << said.toStdString();
                // rq270ctl's text of the refusal, in Czech as the studio's own.
                EXPECT_TRUE(said.contains(QStringLiteral(" je symbolický odkaz")))
                    << said.toStdString();
            }
            EXPECT_EQ(FolderState(hold), before);
            EXPECT_EQ(FolderState(dir.File("outside")), outside);
        }
    }
};

TEST_P(StudioSavedFiles, ABackupGoesWhereTheUserPickedItThroughTheirOwnLinkOnly) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    window.Views->setCurrentWidget(window.Config);
    ConfigPage& page = *window.Config;
    ForEachCase(
        ".rq270", "Záloha uložena do ", "Zálohu nelze uložit: ",
        [&](const std::string& path) {
            page.Backup(QString::fromStdString(path));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !page.Busy(); }, kWaitMs));
            return page.StateLabel->text();
        },
        "# RQ-270 configuration, saved by rq270-studio\n");
}

// The backup dialog gives a name typed without a suffix that of rq270ctl's backups (and asks
// about that file); a name with a suffix of its own keeps it. What is saved rq270ctl reads.
TEST_P(StudioSavedFiles, ABackupNamedWithoutASuffixGetsThatOfTheBackups) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    window.Views->setCurrentWidget(window.Config);
    ConfigPage& page = *window.Config;
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {{"modul", "modul.txt"}, {"stara.rq270", "stara.rq270"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The dialog is looked for while it runs; the timer goes with this case.
        bool answered = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            poll.stop();
            // Typed as a user types it, in the test's folder.
            dialog->setDirectory(QString::fromStdString(dir.File("")));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) return dialog->reject();
            name->setText(QString::fromUtf8(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
            answered = true;
        });
        poll.start();
        QTest::mouseClick(page.BackupButton, Qt::LeftButton);
        poll.stop();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.Busy(); }, kWaitMs));
        const std::string saved = dir.File(c.saved);
        EXPECT_EQ(page.StateLabel->text(),
                  QStringLiteral("Záloha uložena do ") + QString::fromStdString(saved));
        EXPECT_EQ(ReadFileBytes(saved).rfind("# RQ-270 configuration, saved by rq270-studio\n", 0),
                  0u);
        std::string out;
        EXPECT_EQ(CtlBeside(window, "config diff " + saved, &out), 0) << out;
    }
    EXPECT_NE(::access(dir.File("modul").c_str(), F_OK), 0);
}

TEST_P(StudioSavedFiles, AReportGoesWhereTheUserPickedItThroughTheirOwnLinkOnly) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    ForEachCase(
        ".html", "Protokol zapsán do ", "Protokol nelze zapsat: ",
        [&](const std::string& path) {
            QSignalSpy finished(&window, &StudioWindow::ReportFinished);
            studio::ReportJob job;
            job.Path = path;
            job.Form = ctl::ReportForm::Html;
            job.Language = report::Language::Czech;
            job.Request.TrendSeconds = 0;
            window.MakeReport(job);
            EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, kWaitMs));
            return window.LastReport;
        },
        "<!DOCTYPE html>");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioSavedFiles, testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace studio_test
