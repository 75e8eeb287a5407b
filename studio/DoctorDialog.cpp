/*
 * Runs the connection checks from a dialog, shows each finding as it comes and can save a bundle
 * for support. Run disables the buttons and posts RunOnLink to the link's thread, which closes the
 * worker's connection, does the checks and reopens it if asked. Findings and the end come back as
 * queued calls to Line and End, so the widgets are touched on the dialog's own thread. running_ is
 * set from Run to End, and reject keeps the dialog open for that time, because the job holds a
 * pointer to it.
 */
#include "studio/DoctorDialog.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include "doctor/Bundle.h"
#include "doctor/Doctor.h"
#include "platform/WriteLog.h"
#include "service/Errors.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"
#include "studio/LinkWorker.h"

namespace studio {

// Builds the widgets and starts nothing: the first check needs a call of Run from outside or a
// click.
DoctorDialog::DoctorDialog(StudioLink& link, const TData& settings, bool reopen, QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings), reopen_(reopen) {
    setObjectName(QStringLiteral("DoctorDialog"));
    setWindowTitle(QStringLiteral("Diagnostika spojení"));
    Lines = new QPlainTextEdit(this);
    Lines->setObjectName(QStringLiteral("DoctorLines"));
    Lines->setReadOnly(true);
    Lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Lines->setMinimumSize(720, 320);
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("DoctorMessage"));
    Message->setWordWrap(true);
    Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RunButton = new QPushButton(QStringLiteral("&Zkontrolovat znovu"), this);
    RunButton->setObjectName(QStringLiteral("DoctorRunButton"));
    BundleButton = new QPushButton(QStringLiteral("Uložit &balík pro podporu…"), this);
    BundleButton->setObjectName(QStringLiteral("DoctorBundleButton"));
    CloseButton = new QPushButton(QStringLiteral("Za&vřít"), this);
    CloseButton->setObjectName(QStringLiteral("DoctorCloseButton"));
    // Push buttons in a QDialog are auto-default, so Return could press one; with this off it
    // starts no check and closes nothing.
    for (QPushButton* button : {RunButton, BundleButton, CloseButton})
        button->setAutoDefault(false);
    connect(RunButton, &QPushButton::clicked, this, [this] { Run(); });
    connect(BundleButton, &QPushButton::clicked, this, &DoctorDialog::AskForBundle);
    connect(CloseButton, &QPushButton::clicked, this, &DoctorDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RunButton);
    buttons->addWidget(BundleButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lines);
    layout->addWidget(Message);
    layout->addLayout(buttons);
}

// An empty `bundle` means the checks alone; a path also makes and saves the bundle.
void DoctorDialog::Run(const QString& bundle) {
    // A second job beside the first would let the first End clear running_, and the dialog could
    // then close while the other job still speaks to it.
    if (running_) return;
    running_ = true;
    for (QPushButton* button : {RunButton, BundleButton, CloseButton}) button->setEnabled(false);
    Lines->clear();
    Message->setText(QStringLiteral("Kontroluje se…"));
    // The job carries copies, so the link's thread reads no members of the dialog.
    const TData settings = settings_;
    const bool reopen = reopen_;
    const std::string path = bundle.toStdString();
    // The dialog stays until the job's end has arrived (reject waits for it), so the job may
    // speak to it.
    link_.Post([settings, reopen, path, to = this](LinkWorker& worker) {
        RunOnLink(worker, settings, reopen, path, to);
    });
}

// Runs on the link's thread. `to` serves only as the target of queued calls; no widget is touched
// from here.
void DoctorDialog::RunOnLink(LinkWorker& worker, const TData& settings, bool reopen,
                             const std::string& bundle, DoctorDialog* to) {
    worker.Entering("DoctorDialog::RunOnLink");
    // A scan under way holds a serial device of its own: it ends before the checks look.
    worker.CancelScan();
    worker.Close();
    doctor::Setup setup = doctor::SetupFor(settings);
    setup.LinkSource = ctl::Tr("as the studio's window has it");
    const std::unique_ptr<doctor::System> system = doctor::RealSystem();
    doctor::Report report;
    // Registered before the checks begin, so findings appear while later checks still run. The
    // text is made at once and captured by value, since the queued call runs after the listener
    // has returned.
    report.HearEach([to](const doctor::Finding& finding) {
        const QString line = QString::fromStdString(doctor::FindingLine(finding));
        QMetaObject::invokeMethod(
            to, [to, line] { to->Line(line); }, Qt::QueuedConnection);
    });
    QString message;
    // Both branches use the same report, so one listener and one exit code serve the checks with
    // or without a bundle.
    if (bundle.empty()) {
        doctor::RunDoctor(*system, setup, report);
    } else {
        doctor::BundleWork work;
        work.Program = "rq270-studio";
        work.Versions = {std::string("Qt ") + qVersion()};
        work.WritesLog = platform::WritesLogPath();
        const doctor::Bundle made = doctor::MakeBundle(*system, setup, report, work);
        // A failure to save becomes a message, and the reopening and End still follow. Without
        // End, running_ would stay set and the dialog could not be closed.
        try {
            if (made.Bytes.empty()) throw ctl::Failure("the bundle could not be compressed");
            // The file dialog asked before a file was replaced.
            ctl::SaveOutputFile(bundle, made.Bytes, true);
            message = QStringLiteral("Balík uložen: %1 (%2 souborů).")
                          .arg(QString::fromStdString(bundle))
                          .arg(made.Names.size());
            // Comes after the save, so omissions are listed only for a bundle that was written.
            for (const std::string& left : made.LeftOut)
                message += QStringLiteral(" Nevloženo: %1.").arg(QString::fromStdString(left));
        } catch (const ctl::Error& e) {
            message =
                QStringLiteral("Balík nebyl uložen: %1").arg(QString::fromStdString(e.what()));
        }
    }
    // The connection is reopened only once the checks are through with the device, and before End
    // is queued.
    if (reopen) worker.Open(settings);
    // Taken as a plain number, because the report is gone by the time End runs. Queued last, End
    // arrives after all the lines.
    const int code = report.ExitCode();
    QMetaObject::invokeMethod(
        to, [to, code, message] { to->End(code, message); }, Qt::QueuedConnection);
}

// The empty name of a cancelled dialog must not reach Run, where it would start the checks without
// a bundle.
void DoctorDialog::AskForBundle() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Balík pro podporu"),
                                                      QStringLiteral("rq270-doctor.tar.gz"),
                                                      QStringLiteral("Archiv tar.gz (*.tar.gz)"));
    if (!file.isEmpty()) Run(file);
}

void DoctorDialog::Line(const QString& line) {
    Lines->appendPlainText(line);
}

// `exitCode` speaks of the checks alone: a bundle that could not be saved shows in `message` and
// leaves the code as it was. running_ is cleared before Finished is emitted, so a listener may
// close the dialog or run it again.
void DoctorDialog::End(int exitCode, const QString& message) {
    running_ = false;
    for (QPushButton* button : {RunButton, BundleButton, CloseButton}) button->setEnabled(true);
    QString text = exitCode == 0 ? QStringLiteral("Vše v pořádku.")
                                 : QStringLiteral(
                                       "Kontroly našly problém: co dělat, říká řádek "
                                       "za šipkou.");
    if (!message.isEmpty()) text += QStringLiteral(" ") + message;
    Message->setText(text);
    emit Finished(exitCode);
}

// Escape, the close button and the window's own close all come through here, so this one test
// holds the dialog open during a run.
void DoctorDialog::reject() {
    if (!running_) QDialog::reject();
}

}  // namespace studio
