// The commissioning report from the studio: gathered in the link's thread over the link the
// window keeps open, with the requests rq270ctl's report makes, drawn as rq270ctl draws it;
// a stop leaves no file and the link open; the dialog refuses what cannot be a report.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "service/MessageText.h"
#include "service/Verification.h"
#include "studio/ReportDialog.h"
#include "studio/StudioLanguage.h"
#include "studio/StudioWindow.h"
#include "tests/cli/ReportFiles.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::ReportJob;
using studio::StudioWindow;

constexpr int kWaitMs = 20000;

// A reading carries back the B0 of the reply before it, which counts the module's replies:
// the rest of each request is what a report asks for.
std::vector<std::string> WithoutB0(std::vector<std::string> requests) {
    for (std::string& r : requests) {
        const std::size_t at = r.find(" b=");
        if (at != std::string::npos && r.size() >= at + 5) r.replace(at + 3, 2, "..");
    }
    return requests;
}

class StudioReport : public StudioBothPaths {
  protected:
    // On the trend page, which reads nothing of itself.
    void Open(StudioWindow& window) {
        ShowOnPage(window, QStringLiteral("&Trend"));
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    }
    static ReportJob Job(const std::string& path, double trendSeconds) {
        ReportJob job;
        job.Path = path;
        job.Form = path.size() > 5 && path.substr(path.size() - 5) == ".html"
                       ? ctl::ReportForm::Html
                       : ctl::ReportForm::Pdf;
        job.Language = report::Language::English;
        job.Request.Site = "Hall 2";
        job.Request.Technician = "J. Novak";
        job.Request.TrendSeconds = trendSeconds;
        return job;
    }
};

TEST_P(StudioReport, IsGatheredOverTheOpenLinkAsRq270ctlGathersIt) {
    StartModule({"--ain", "0=1.25", "--ain", "3=-2.5", "--status", "0x30"});
    StudioWindow window(Settings());
    Open(window);
    const std::size_t opened = Requests().size();
    QSignalSpy finished(&window, &StudioWindow::ReportFinished);
    window.MakeReport(Job(dir.File("studio.pdf"), 0));
    EXPECT_FALSE(window.ReportAction->isEnabled()) << "one report at a time";
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    EXPECT_TRUE(finished.front().front().toBool()) << window.LastReport.toStdString();
    EXPECT_TRUE(window.LastReport.startsWith(QStringLiteral("Protokol zapsán do ")))
        << window.LastReport.toStdString();
    EXPECT_EQ(window.ReportProgress, nullptr);
    EXPECT_TRUE(window.ReportAction->isEnabled());
    // Said in a notice, whichever view the user is on.
    const auto* notice = window.findChild<QMessageBox*>(QStringLiteral("ReportNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), window.LastReport);
    const std::vector<std::string> all = Requests();
    const std::vector<std::string> studio(all.begin() + static_cast<long>(opened), all.end());
    // Every request of the report counts in the link's health, as the window's own do.
    STUDIO_WAIT_EQ(window.HealthPanel->text(),
                   QStringLiteral("požadavky %1, chyby 0").arg(all.size()), kWaitMs);

    // The studio's report reads the identity itself, over the window's link.
    ASSERT_GE(studio.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(studio[static_cast<std::size_t>(i)].rfind(
                      "address=1 command=200 channel=" + std::to_string(i) + " ", 0),
                  0u)
            << studio[static_cast<std::size_t>(i)];
    const std::string text = ctl_test::PdfText(dir.File("studio.pdf"));
    for (const char* part : {"RQ-270 commissioning report", "Hall 2", "J. Novak", "RQ-270 v.1.03",
                             "1.25", "-2.50", "PWR"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    // The link stays the window's: no new identity, the status bar unchanged.
    EXPECT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"));

    // The same report by rq270ctl, once the window has let the link go (a serial port is one
    // program's at a time): its requests after its own three of the identity.
    window.DisconnectAction->trigger();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("nepřipojeno"), kWaitMs);
    const std::size_t before = Requests().size();
    std::string out;
    ASSERT_EQ(Ctl("report " + dir.File("ctl.pdf") + " --trend 0 --lang en", &out), 0) << out;
    const std::vector<std::string> after = Requests();
    const std::vector<std::string> ctl(after.begin() + static_cast<long>(before) + 3, after.end());
    EXPECT_EQ(WithoutB0(std::vector<std::string>(studio.begin() + 3, studio.end())),
              WithoutB0(ctl));
    EXPECT_FALSE(ctl.empty());
}

// A report in English is English, and the studio's own texts are Czech again afterwards.
TEST_P(StudioReport, AnEnglishReportLeavesTheStudioCzech) {
    setenv("RQ270_LOCALEDIR", RQ_TEST_LOCALEDIR, 1);
    studio::SpeakCzech();
    const char* meaning = "number of measured analog inputs, 1-6";
    const std::string czech = "počet měřených analogových vstupů, 1-6";
    ASSERT_EQ(ctl::Tr(meaning), czech);
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    QSignalSpy finished(&window, &StudioWindow::ReportFinished);
    window.MakeReport(Job(dir.File("english.pdf"), 0));
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    ASSERT_TRUE(finished.front().front().toBool()) << window.LastReport.toStdString();
    const std::string text = ctl_test::PdfText(dir.File("english.pdf"));
    EXPECT_NE(text.find("RQ-270 commissioning report"), std::string::npos) << text;
    EXPECT_NE(text.find(meaning), std::string::npos) << text;
    EXPECT_EQ(ctl::Tr(meaning), czech);
}

TEST_P(StudioReport, AStopLeavesNoFileAndTheLinkOpen) {
    StartModule();
    StudioWindow window(Settings());
    Open(window);
    QSignalSpy finished(&window, &StudioWindow::ReportFinished);
    window.MakeReport(Job(dir.File("stopped.html"), 60));
    ASSERT_NE(window.ReportProgress, nullptr);
    // Under way: the trend's seconds count up in the progress dialog.
    STUDIO_WAIT_FOR(window.ReportProgress != nullptr && window.ReportProgress->value() > 0,
                    kWaitMs);
    // The dialog's own button, as the user presses it (or Esc).
    QPushButton* stop = nullptr;
    for (QPushButton* button : window.ReportProgress->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("&Přerušit")) stop = button;
    ASSERT_NE(stop, nullptr);
    stop->click();
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_EQ(window.LastReport, QStringLiteral("Protokol přerušen; žádný soubor nebyl zapsán."));
    EXPECT_FALSE(std::filesystem::exists(dir.File("stopped.html")));
    EXPECT_TRUE(window.State().Open);
    EXPECT_TRUE(window.ReportAction->isEnabled());
}

// A window closed while its report gathers ends the report at its next step: no file, and
// no wait for the rest of the trend.
TEST_P(StudioReport, ClosingTheWindowEndsAReportWithoutAFile) {
    StartModule();
    const std::string path = dir.File("closed.pdf");
    const auto start = std::chrono::steady_clock::now();
    {
        StudioWindow window(Settings());
        Open(window);
        window.MakeReport(Job(path, 120));
        ASSERT_NE(window.ReportProgress, nullptr);
        STUDIO_WAIT_FOR(window.ReportProgress->value() > 0, kWaitMs);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The user's close of the window during a report: nothing modal keeps it from the window, the
// window goes, and the report ends at its next step without a file or a message.
TEST_P(StudioReport, TheUsersCloseDuringAReportEndsItWithoutAFile) {
    StartModule();
    const std::string path = dir.File("closed-by-user.pdf");
    StudioWindow window(Settings());
    Open(window);
    QSignalSpy finished(&window, &StudioWindow::ReportFinished);
    window.MakeReport(Job(path, 120));
    ASSERT_NE(window.ReportProgress, nullptr);
    STUDIO_WAIT_FOR(window.ReportProgress->value() > 0, kWaitMs);
    // A modal dialog would take the window system's close away from the window.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The views and the link wait for the report meanwhile.
    EXPECT_FALSE(window.Views->isEnabled());
    EXPECT_FALSE(window.DisconnectAction->isEnabled());
    EXPECT_TRUE(window.QuitAction->isEnabled());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_EQ(window.LastReport, QStringLiteral("Protokol přerušen; žádný soubor nebyl zapsán."));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(window.findChild<QMessageBox*>(QStringLiteral("ReportNotice")), nullptr);
}

TEST_P(StudioReport, TheDialogRefusesWhatCannotBeAReport) {
    dir.Write("not-a-backup.txt", "this is no backup\n");
    const struct {
        const char* file;
        const char* reference;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"", "", "Zadejte soubor protokolu."},
        {"report.txt", "", "Soubor protokolu musí končit .pdf nebo .html."},
        {"report.pdf", "missing.txt", "Referenci "},
        {"report.pdf", "not-a-backup.txt", "Referenci "},
        {"report.PDF", "", nullptr},
        {"report.html", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(" / ") + c.reference);
        studio::ReportDialog dialog;
        dialog.File->setText(QString::fromStdString(*c.file ? dir.File(c.file) : ""));
        if (*c.reference) dialog.Reference->setText(QString::fromStdString(dir.File(c.reference)));
        dialog.Site->setText(QStringLiteral("Úpravna\tvody"));
        dialog.Note->setPlainText(QStringLiteral("první řádek\ndruhý"));
        dialog.TrendSeconds->setValue(2.5);
        dialog.Language->setCurrentIndex(1);
        ReportJob job;
        QString error;
        const bool ok = dialog.Chosen(job, error);
        if (c.error != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(ok) << error.toStdString();
        EXPECT_EQ(job.Path, dir.File(c.file));
        EXPECT_EQ(job.Form, std::string(c.file).find(".html") != std::string::npos
                                ? ctl::ReportForm::Html
                                : ctl::ReportForm::Pdf);
        // Typed texts are kept printable, as on the command line.
        EXPECT_EQ(job.Request.Site, "Úpravna\\x09vody");
        EXPECT_EQ(job.Request.Note, "první řádek\ndruhý");
        EXPECT_EQ(job.Request.TrendSeconds, 2.5);
        EXPECT_EQ(job.Language, report::Language::English);
        EXPECT_FALSE(job.Request.Reference.has_value());
        EXPECT_EQ(job.Request.Program, "rq270-studio");
    }
}

// The Protokol with the certificate of a verification record after the report: the dialog
// takes the record's file (and refuses one that is none), and the PDF holds its test points.
TEST_P(StudioReport, TheCertificateOfAVerificationFollowsTheReport) {
    ctl::VerificationRecord record;
    record.Document = "DOC-17";
    record.Created = "2027-01-03T10:00:00.000+01:00";
    record.ModuleName = "RQ-270";
    record.ModuleVersion = "1.03";
    record.Link = "COM1";
    record.Input = 4;
    ASSERT_TRUE(ctl::VerifyRangeOf(0, record.Range));
    record.Tag = "FT-101";
    ctl::VerifyRun run;
    run.Stage = "as-found";
    run.Time = record.Created;
    run.Tolerance = 0.5;
    run.Points.push_back(ctl::EvaluatePoint(record.Range, 7.5, 7.5, {7.57, 7.57}, 0.5));
    record.Runs.push_back(run);
    dir.Write("record.json", ctl::RecordJson(record));
    dir.Write("other.json", "{\"kind\": \"something else\"}\n");

    studio::ReportDialog dialog;
    dialog.File->setText(QString::fromStdString(dir.File("with.pdf")));
    ReportJob job;
    QString error;
    dialog.Verifications->setText(QString::fromStdString(dir.File("other.json")));
    EXPECT_FALSE(dialog.Chosen(job, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Záznam ověření "))) << error.toStdString();
    dialog.Verifications->setText(QString::fromStdString(dir.File("record.json")));
    ASSERT_TRUE(dialog.Chosen(job, error)) << error.toStdString();
    ASSERT_EQ(job.Verifications.size(), 1u);
    EXPECT_EQ(job.Verifications[0].Document, "DOC-17");

    StartModule();
    StudioWindow window(Settings());
    Open(window);
    QSignalSpy finished(&window, &StudioWindow::ReportFinished);
    ReportJob withCertificate = Job(dir.File("with.pdf"), 0);
    withCertificate.Verifications = job.Verifications;
    window.MakeReport(withCertificate);
    STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
    ASSERT_TRUE(finished.front().front().toBool()) << window.LastReport.toStdString();
    const std::string text = ctl_test::PdfText(dir.File("with.pdf"));
    const std::size_t report = text.find("RQ-270 commissioning report");
    const std::size_t certificate = text.find("Verification of AIN4 (FT-101)");
    ASSERT_NE(report, std::string::npos) << text;
    ASSERT_NE(certificate, std::string::npos) << text;
    EXPECT_LT(report, certificate);
    for (const char* part : {"DOC-17", "7.500", "7.5700", "+0.0700", "+0.700", "FAIL"})
        EXPECT_NE(text.find(part, certificate), std::string::npos) << part << " in\n" << text;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioReport, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace studio_test
