/*
 * Carries one report from the request to the file. Make checks that the link is open, has Gather
 * collect the record over it and hands that to Save, which renders and writes it. A closed link, a
 * stop, a std::exception, a failed write and a finished report are each told through the worker's
 * ReportMade. While gathering goes on, a callback reports progress and health and passes the stop
 * flag on.
 */
#include "studio/ReportGathering.h"

#include <QString>
#include <exception>

#include "platform/SaveTarget.h"
#include "report/Certificate.h"
#include "report/Gather.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/OutputFile.h"
#include "studio/LinkWorker.h"

namespace studio {

void ReportGathering::Make(const ReportJob& job) {
    worker_.Entering("ReportGathering::Make");
    // Left set by an earlier stop, the flag would end this report at its first step.
    stop_ = false;
    if (!worker_.IsOpen()) {
        emit worker_.ReportMade(false, false,
                                QStringLiteral("Připojení k modulu není inicializováno."));
        return;
    }
    try {
        const report::ReportRecord record = Gather(job);
        // A stop that came after the last step still leaves no file.
        if (record.Stopped || stop_) {
            emit worker_.ReportMade(
                false, false, QStringLiteral("Protokol přerušen; žádný soubor nebyl zapsán."));
            return;
        }
        Save(job, record);
    } catch (const std::exception& e) {
        emit worker_.ReportMade(
            false, false,
            QStringLiteral("Protokol se nepodařil: %1").arg(QString::fromUtf8(e.what())));
    }
}

report::ReportRecord ReportGathering::Gather(const ReportJob& job) {
    TData data = worker_.Data();
    const rqlink::LinkTarget target = worker_.Target();
    ctl::ModuleLink link(data);
    // Uses the handle the worker already holds, which is why Make first checks that it is open.
    link.UseOpenLink(target.Handle);
    // The report's requests count in the link's health as the window's own do.
    link.HearEachResult([this](uint8_t result) { worker_.Count(result); });
    link.CountRetriesIn(*target.Retry);
    // Steps of a tenth: the trend's seconds show as they pass.
    const report::ReportRecord record = report::Gather(
        link, job.Request, [this](const std::string& what, double done, double total) {
            worker_.EmitHealth();
            // Progress goes out in whole tenths: 2.5 of 12 becomes 25 of 120.
            emit worker_.ReportProgress(QString::fromUtf8(ctl::Tr(what.c_str())),
                                        static_cast<int>(done * 10), static_cast<int>(total * 10));
            // Returning false is how a stop reaches the gathering, so it takes effect between
            // steps and not within one.
            return !stop_;
        });
    // Sends the counts of requests made since the last progress call.
    worker_.EmitHealth();
    return record;
}

// The whole report is rendered in memory before the file is touched, so an exception while
// rendering leaves an existing file as it was.
void ReportGathering::Save(const ReportJob& job, const report::ReportRecord& record) {
    const ctl::RenderedReport rendered =
        job.Verifications.empty()
            ? ctl::RenderReport(record, job.Language, job.Form)
            : ctl::RenderWithCertificate(&record, job.Verifications, job.Language, job.Form);
    // The file of the dialog's field, replaced as the save dialog offers, through the user's
    // own links only.
    platform::SaveProblem problem;
    if (!platform::SaveUserFile(job.Path, rendered.Text, true, problem)) {
        emit worker_.ReportMade(false, false,
                                QStringLiteral("Protokol nelze zapsat: %1")
                                    .arg(QString::fromStdString(ctl::SaveProblemText(problem))));
        return;
    }
    const QString path = QString::fromStdString(job.Path);
    const QString findings = QString::number(rendered.Findings);
    // The first flag says that the file was written, the second that every value could be read. A
    // report with values missing is still a written one, and its message says so.
    emit worker_.ReportMade(
        true, rendered.Complete,
        rendered.Complete
            ? QStringLiteral("Protokol zapsán do %1 (zjištění: %2).").arg(path, findings)
            : QStringLiteral("Protokol zapsán do %1 (zjištění: %2); některé hodnoty nešlo "
                             "přečíst, protokol je označuje.")
                  .arg(path, findings));
}

}  // namespace studio
