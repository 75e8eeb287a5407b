// The report's gathering in-process, as a window would call it: over a link the caller opened
// and keeps, which stays open and usable afterwards; the record then renders to both forms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/Txxx417.h"
#include "report/Document.h"
#include "report/Gather.h"
#include "report/HtmlReport.h"
#include "report/PdfReport.h"
#include "service/ModuleLink.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"

namespace {

// Two ModuleLink objects share one handle: owner opens it, and borrowed takes it through
// UseOpenLink and is destroyed before owner reads again. If Gather or the borrowing object's
// destruction closed the handle, the ReadIdentity after the block would fail.
TEST(ReportGather, OverALinkTheCallerKeepsOpen) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--address", "5", "--ain", "0=sine:3:2"})) << sim.Error();
    TData data = SimLinkSettings(sim.Port(), 5, 19200, 300);
    ctl::ModuleLink owner(data);
    owner.Open(data.BaudRate, 300);

    report::ReportRequest request;
    // Short, yet long enough for the two or more sampling passes that the TrendPasses and StdDev
    // checks below need.
    request.TrendSeconds = 0.2;
    request.Program = "rq270-studio";
    std::vector<std::string> told;
    report::ReportRecord record;
    {
        ctl::ModuleLink borrowed(data);
        borrowed.UseOpenLink(owner.Target().Handle);
        // The callback can come repeatedly with the same text, so only a change of text is kept
        // and told ends as the ordered list of steps. Returning true lets the gathering go on.
        record = report::Gather(borrowed, request, [&](const std::string& what, double, double) {
            if (told.empty() || told.back() != what) told.push_back(what);
            return true;
        });
    }
    EXPECT_TRUE(record.IdentityRead.Ok) << record.IdentityRead.Error;
    EXPECT_FALSE(record.AnyReadFailed());
    EXPECT_FALSE(record.Stopped);
    EXPECT_GT(record.TrendPasses, 1u);
    EXPECT_EQ(record.Ain[0].Samples.size(), record.TrendPasses);
    // A constant input would give a deviation of 0; the simulated sine on input 0 makes the
    // samples differ.
    EXPECT_GT(record.Ain[0].Stats.StdDev, 0.0);
    EXPECT_EQ(told,
              (std::vector<std::string>{"reading the identity", "reading the configuration",
                                        "sampling the analog inputs",
                                        "reading the digital inputs and the status register"}));
    // The caller's link is still open.
    ctl::Identity identity;
    EXPECT_EQ(owner.ReadIdentity(5, identity), kResultOk);

    const report::Document document = report::MakeDocument(record, report::Language::English);
    EXPECT_NE(report::HtmlReport(document).find("rq270-studio"), std::string::npos);
    std::string pdf;
    std::string error;
    const bool drawn = report::PdfReport(document, pdf, error);
    // As rq270ctl does after drawing: the fonts pango and fontconfig keep are freed.
    report::ReleaseFonts();
    // Asserted only after ReleaseFonts, because a failed ASSERT leaves the test at once and would
    // skip the release.
    ASSERT_TRUE(drawn) << error;
    // A search backwards from position 0 can match only at the very start, so 0 means the file
    // begins with the PDF signature.
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
}

TEST(ReportGather, ACallerStopsItAndTheRecordSaysSo) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--address", "5"})) << sim.Error();
    TData data = SimLinkSettings(sim.Port(), 5, 19200, 300);
    ctl::ModuleLink link(data);
    link.Open(data.BaudRate, 300);
    report::ReportRequest request;
    // Far above the 5 s limit checked at the end, so the test passes only if the stop cuts the
    // sampling short.
    request.TrendSeconds = 30;
    const auto start = std::chrono::steady_clock::now();
    const report::ReportRecord record =
        report::Gather(link, request, [&](const std::string& what, double done, double) {
            // False, the request to stop, comes only once the sampling is under way; the steps
            // before it run to their end.
            return !(what == "sampling the analog inputs" && done > 0.2);
        });
    EXPECT_TRUE(record.Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
