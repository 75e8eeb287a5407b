#pragma once
// The commissioning report, a job of the link's thread: gathered over the worker's open link
// (the trend's sampling waits meanwhile), drawn, and saved to the file asked for.
#include <atomic>
#include <string>
#include <vector>

#include "report/Language.h"
#include "report/Record.h"
#include "report/Render.h"
#include "service/Verification.h"

namespace studio {

class LinkWorker;

// A commissioning report to gather over the open link and write to `Path`.
struct ReportJob {
    report::ReportRequest Request;
    report::Language Language = report::Language::Czech;
    ctl::ReportForm Form = ctl::ReportForm::Pdf;
    std::string Path;
    // The certificates of these verification records after the report (rq270ctl verify's).
    std::vector<ctl::VerificationRecord> Verifications;
};

// Makes its requests through the worker's link and speaks through the worker's signals.
class ReportGathering {
  public:
    explicit ReportGathering(LinkWorker& worker) : worker_(worker) {}

    // Gathers, draws and saves the report of `job`; ReportMade says how it went. Only reads:
    // a stop just leaves no file.
    void Make(const ReportJob& job);
    // Called from any thread: the report being gathered stops at its next step.
    void Stop() { stop_ = true; }

  private:
    report::ReportRecord Gather(const ReportJob& job);
    void Save(const ReportJob& job, const report::ReportRecord& record);

    LinkWorker& worker_;
    std::atomic<bool> stop_{false};
};

}  // namespace studio
