/*
 * Turns verification records into report blocks: for each record a heading, a field list, a
 * paragraph and a table of points for each run, one error plot, the verdict and the signature
 * lines. AddRecord builds that sequence and CertificateBlocks repeats it over the records. The
 * blocks then either follow a title in a document of their own or are appended to a finished
 * commissioning report, and the same renderer draws both. Texts come from Tr, which needs a
 * TextLanguage object in scope, while numbers are given the language directly.
 */
#include "report/Certificate.h"

#include <cmath>

#include "report/HtmlReport.h"
#include "report/PdfReport.h"
#include "report/ReportText.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace report {

using ctl::Format;

namespace {

constexpr int kErrorPercentDecimals = 3;

// "2027-01-03T09:30:12.514+01:00" as people read it: "2027-01-03 09:30:12".
std::string Readable(const std::string& iso) {
    // Nineteen characters are the date, the separator at index 10 and the time. Anything shorter
    // is shown as it came, which also keeps substr(11) from throwing; the fraction and the zone
    // are cut off.
    if (iso.size() < 19) return iso;
    return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

std::string Signed(double value, int decimals, Language language) {
    // A value that would round to zero is made zero before the sign is chosen, so no "+0.000"
    // appears. With 3 decimals the limit is 0.0005: 0.0004 gives "0.000" and 0.0006 gives
    // "+0.001". A negative value brings its own minus from NumberText.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    const std::string text = NumberText(value, decimals, language);
    return value > 0 ? "+" + text : text;
}

std::string ResultText(bool pass) {
    return pass ? Tr("PASS") : Tr("FAIL");
}

std::string StageName(const std::string& stage) {
    // Every stage other than "as-left" reads as found, an unknown one included.
    return stage == "as-left" ? Tr("As left") : Tr("As found");
}

std::string PercentPoint(double percent, Language language) {
    // Whole points lose their decimal: 50 gives "50 %", 12.5 keeps one. The small margin accepts a
    // percent that arithmetic left a hair off the whole number.
    const bool whole = std::fabs(percent - std::round(percent)) < 1e-9;
    return NumberText(percent, whole ? 0 : 1, language) + "\u00a0%";  // never broken
}

Block Fields(const std::vector<std::pair<std::string, std::string>>& fields) {
    Block block{Block::Fields, "", {}, {}, {}};
    block.Data.Widths = {0.3, 0.7};
    for (const auto& [label, value] : fields) {
        block.Data.Rows.push_back({label, value.empty() ? std::string("-") : value});
        // Marked runs parallel to Rows, so each row pushed needs its flag.
        block.Data.Marked.push_back(false);
    }
    return block;
}

Block PointsTable(const ctl::VerificationRecord& r, const ctl::VerifyRun& run, Language language) {
    const std::string& unit = r.Range.Unit;
    const int decimals = r.Range.Decimals;
    Block table{Block::TableOf, "", {}, {}, {}};
    table.Data.Header = {Tr("point"),
                         std::string(Tr("applied")) + " [" + unit + "]",
                         std::string(Tr("measured")) + " [" + unit + "]",
                         "s [" + unit + "]",
                         std::string(Tr("error")) + " [" + unit + "]",
                         Tr("error [% of span]"),
                         Tr("tolerance [%]"),
                         Tr("result")};
    // One share for each of the eight columns, adding up to 1; a column added to the header needs
    // a share here and a cell in the rows below.
    table.Data.Widths = {0.09, 0.13, 0.13, 0.10, 0.12, 0.12, 0.13, 0.18};
    for (const ctl::PointResult& p : run.Points) {
        // What is computed from the readings (mean, deviation, error) gets one decimal more than
        // the range's own resolution, while the applied value keeps that resolution. With 2
        // decimals, a mean of 4.0123 shows as 4.012.
        table.Data.Rows.push_back(
            {PercentPoint(p.Percent, language), NumberText(p.Applied, decimals, language),
             NumberText(p.Mean, decimals + 1, language),
             NumberText(p.StdDev, decimals + 1, language), Signed(p.Error, decimals + 1, language),
             Signed(p.ErrorPercent, kErrorPercentDecimals, language),
             "\u00b1" + NumberText(p.Tolerance, 2, language), ResultText(p.Pass)});
        // Failed points are the marked rows.
        table.Data.Marked.push_back(!p.Pass);
    }
    return table;
}

// The errors of each run over the test points, between the tolerance's two bounds.
Block ErrorPlot(const ctl::VerificationRecord& r) {
    Block block{Block::PlotOf, "", {}, {}, {}};
    block.Chart.XLabel = Tr("test point [% of range]");
    block.Chart.YLabel = Tr("error [% of span]");
    block.Chart.Span = 100;
    double tolerance = 0;
    for (const ctl::VerifyRun& run : r.Runs) {
        PlotSeries series;
        series.Name = StageName(run.Stage) + " [%]";
        for (const ctl::PointResult& p : run.Points) {
            series.Times.push_back(p.Percent);
            series.Values.push_back(p.ErrorPercent);
        }
        // Runs may have different tolerances; the band is drawn once, at the widest. With 0.1 and
        // 0.25 the bounds stand at +0.25 and -0.25. Without runs they both lie on zero.
        tolerance = std::max(tolerance, run.Tolerance);
        // The colour is the run's index, taken before the push: 0 for the first run, 1 for the
        // second.
        series.Colour = block.Chart.Series.size();
        block.Chart.Series.push_back(series);
    }
    // The band's two bounds in one colour of their own: they are one limit, not two curves.
    constexpr std::size_t kToleranceColour = 5;
    // Two points are enough for a level line over the whole axis from 0 to 100 %.
    block.Chart.Series.push_back(PlotSeries{std::string("+") + Tr("tolerance") + " [%]",
                                            {0, 100},
                                            {tolerance, tolerance},
                                            kToleranceColour});
    block.Chart.Series.push_back(PlotSeries{std::string("-") + Tr("tolerance") + " [%]",
                                            {0, 100},
                                            {-tolerance, -tolerance},
                                            kToleranceColour});
    return block;
}

void AddRecord(std::vector<Block>& blocks, const ctl::VerificationRecord& r, Language language) {
    const std::string input = "AIN" + std::to_string(r.Input);
    const std::string& unit = r.Range.Unit;
    blocks.push_back(Block{Block::Heading,
                           Format(Tr("Verification of %s%s"),
                                  {input, r.Tag.empty() ? std::string() : " (" + r.Tag + ")"}),
                           {},
                           {},
                           {}});
    std::string instrument = r.Instrument;
    // ISO dates sort as text in the order of time, so a plain string comparison does. "2026-12-31"
    // is below "2027-01-03" and gets the remark; an instrument due on the very day of the record
    // does not.
    if (!r.InstrumentDue.empty() && r.InstrumentDue < r.Created.substr(0, 10))
        instrument += " " + Format(Tr("(its calibration was due on %s)"), {r.InstrumentDue});
    // Either constant may be missing. With 12 before and 15 after, the English text is "12 as
    // found, 15 as left"; with one of them the comma is left out, and with neither the field shows
    // a dash.
    std::string constants;
    if (const auto before = r.ConstantBefore())
        constants += Format(Tr("%s as found"), {std::to_string(*before)});
    if (const auto after = r.ConstantAfter())
        constants +=
            (constants.empty() ? "" : ", ") + Format(Tr("%s as left"), {std::to_string(*after)});
    blocks.push_back(Fields({
        {Tr("document"), r.Document},
        {Tr("date and time"), Readable(r.Created)},
        {Tr("site"), r.Site},
        {Tr("module"), r.ModuleName + " v." + r.ModuleVersion},
        {Tr("link"), r.Link},
        {Tr("address"), std::to_string(r.Address)},
        {Tr("input"), input},
        {Tr("tag"), r.Tag},
        {Tr("loop"), r.Loop},
        {Tr("description"), r.Description},
        {Tr("range"),
         Format(Tr("%s: %s to %s %s (LRV to URV)"),
                {r.Range.RangeText, NumberText(r.Range.Lrv, r.Range.Decimals, language),
                 NumberText(r.Range.Urv, r.Range.Decimals, language), unit})},
        {Tr("span of the errors"),
         Format(Tr("%s %s (0 % at %s %s)"),
                {NumberText(r.Range.Span, r.Range.Decimals, language), unit,
                 NumberText(r.Range.Zero, r.Range.Decimals, language), unit}) +
             (r.Range.Percent ? std::string(", ") + Tr("read in % of range") : std::string())},
        {Tr("reference instrument"), instrument},
        {Tr("calibration constant"), constants},
        {Tr("technician"), r.Technician},
        {Tr("company"), r.Company},
    }));
    for (const ctl::VerifyRun& run : r.Runs) {
        // The first point's sample count stands for the whole run; a run without points reports 0.
        blocks.push_back(
            Block{Block::Paragraph,
                  Format(Tr("%s, %s: %s readings a point, tolerance %s % of span; %s "
                            "(largest error %s % of span)"),
                         {StageName(run.Stage), Readable(run.Time),
                          std::to_string(run.Points.empty() ? 0 : run.Points[0].Samples),
                          NumberText(run.Tolerance, 2, language), ResultText(run.Pass()),
                          NumberText(run.LargestError(), kErrorPercentDecimals, language)}),
                  {},
                  {},
                  {}});
        blocks.push_back(PointsTable(r, run, language));
    }
    blocks.push_back(ErrorPlot(r));
    std::string verdict = Format(Tr("Verdict: %s"), {ResultText(r.Pass())});
    // Run gives a null pointer for a stage the record lacks. The two separate results are added
    // when both stages exist, since the record's verdict alone would not tell how the input was
    // found.
    const ctl::VerifyRun* found = r.Run("as-found");
    const ctl::VerifyRun* left = r.Run("as-left");
    if (found != nullptr && left != nullptr)
        verdict += " " + Format(Tr("(as found %s, as left %s)"),
                                {ResultText(found->Pass()), ResultText(left->Pass())});
    blocks.push_back(Block{Block::Paragraph, verdict, {}, {}, {}});
    // The signature carries the day of the as-left run when there is one, otherwise the day the
    // record was created. The first ten characters of the readable form are the date.
    const std::string date = Readable(left != nullptr ? left->Time : r.Created).substr(0, 10);
    // A missing name or company becomes a rule to fill in by hand, so the line keeps its three
    // parts.
    const std::string technician =
        Format(Tr("verified by: %s, %s, %s"),
               {r.Technician.empty() ? std::string("____________") : r.Technician,
                r.Company.empty() ? std::string("____________") : r.Company, date});
    blocks.push_back(Block{
        Block::Signatures, "", {}, {}, {technician, Tr("accepted by (name, company, date)")}});
}

}  // namespace

std::vector<Block> CertificateBlocks(const std::vector<ctl::VerificationRecord>& records,
                                     Language language) {
    // Must stand before the first Tr below. It is needed here even though CertificateDocument
    // makes its own, because RenderWithCertificate calls this function directly, after the object
    // inside MakeDocument is gone.
    const TextLanguage speaking(language);
    std::vector<Block> blocks;
    for (const ctl::VerificationRecord& r : records) AddRecord(blocks, r, language);
    return blocks;
}

Document CertificateDocument(const std::vector<ctl::VerificationRecord>& records,
                             Language language) {
    const TextLanguage speaking(language);
    Document doc;
    doc.Lang = language;
    doc.Title = Tr("RQ-270 verification certificate");
    doc.PagePattern = Tr("Page %s of %s");
    // The footer is the same on the whole document, so with several records it names the first.
    // front() must not be called on an empty list; the footer then stays unset.
    if (!records.empty()) {
        const ctl::VerificationRecord& first = records.front();
        doc.Footer = first.Document + ", " + Readable(first.Created).substr(0, 10);
    }
    doc.Blocks.push_back(Block{Block::Title, doc.Title, {}, {}, {}});
    const std::vector<Block> blocks = CertificateBlocks(records, language);
    doc.Blocks.insert(doc.Blocks.end(), blocks.begin(), blocks.end());
    return doc;
}

}  // namespace report

namespace ctl {

RenderedReport RenderWithCertificate(const report::ReportRecord* record,
                                     const std::vector<VerificationRecord>& records,
                                     report::Language language, ReportForm form) {
    // Without a report the certificate brings its own title, footer and page pattern.
    if (record == nullptr)
        return RenderDocument(report::CertificateDocument(records, language), form);
    // Here the report's title, footer and page pattern remain in force and the certificate's
    // blocks simply follow its last one. CertificateBlocks adds no title, so the joined document
    // has one.
    report::Document document = report::MakeDocument(*record, language);
    const std::vector<report::Block> blocks = report::CertificateBlocks(records, language);
    document.Blocks.insert(document.Blocks.end(), blocks.begin(), blocks.end());
    return RenderDocument(document, form);
}

}  // namespace ctl
