// report: a commissioning report of the module, as PDF or HTML.
#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/Commands.h"
#include "cli/ReportOptions.h"
#include "report/Certificate.h"
#include "report/Document.h"
#include "report/Gather.h"
#include "report/HtmlReport.h"
#include "report/Language.h"
#include "report/PdfReport.h"
#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"
#include "service/Verification.h"

namespace ctl {

namespace {

// Writes a commissioning report of one module to a file, or a certificate drawn from verification
// records alone. The file's extension chooses the form, and the path, options, reference and
// records are all read before the link is opened, so that bad arguments cost no time on the
// module. RunReport then gathers the readings, closes the link, renders and saves. A report with
// unread values is still written but ends with kExitFailure.
bool EndsWith(const std::string& text, const std::string& end) {
    // The comparison below walks end.size() characters back through text, so text must be at least
    // that long.
    if (text.size() < end.size()) return false;
    // Only the characters of text are lowered: "A.PDF" matches ".pdf", but `end` itself must be
    // given in lower case.
    return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// The extension is the only thing that chooses the form, and any other ending is refused before a
// file or the module is touched.
ReportForm FormOf(const std::string& path) {
    if (EndsWith(path, ".pdf")) return ReportForm::Pdf;
    if (EndsWith(path, ".html") || EndsWith(path, ".htm")) return ReportForm::Html;
    throw UsageError(
        Format(Tr("report: \"%s\" ends neither in .pdf nor in .html"), {Printable(path)}));
}

// The records of --verification RECORD,...; each must be one verify wrote.
std::vector<VerificationRecord> VerificationRecords(const CommandArguments& args) {
    std::vector<VerificationRecord> records;
    if (!args.Has("--verification")) {
        // Without records there would be nothing to draw the certificate from.
        if (args.Has("--only-verification"))
            throw UsageError(Tr("report: --only-verification needs --verification RECORD"));
        return records;
    }
    const std::string list = *args.Value("--verification");
    // For "a,b" the paths are "a" (start moves to 2) and "b" (start moves to 4, past the size of
    // 3, which ends the loop). min turns "no comma found" into the end of the list.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string path = list.substr(start, comma - start);
        start = comma + 1;
        // Doubled or trailing commas give empty paths, which are passed over.
        if (path.empty()) continue;
        VerificationRecord record;
        std::string error;
        // One file that does not parse stops the command; no report is made from the remaining
        // records.
        if (!ParseRecord(ReadInputFile("report", path), record, error))
            throw UsageError(Format(Tr("report: %s is no verification record of verify: %s"),
                                    {Printable(path), error}));
        records.push_back(record);
    }
    return records;
}

}  // namespace

int RunReport(Context& context, const Words& words) {
    const CommandArguments args("report", words);
    args.ExpectOperands(1, 1, Marked("the FILE to write (.pdf or .html)"));
    const std::string& path = args.Operands().front();
    const ReportForm form = FormOf(path);
    const bool force = args.Has("--force");
    CheckOutputFile("report", path, force);
    report::ReportRequest request = ReportRequestOf("report", args);
    if (args.Has("--reference")) {
        // The name shown in the report goes through Printable, while the file is opened by the
        // path as given.
        request.ReferenceName = Printable(*args.Value("--reference"));
        request.Reference = ReadBackupFile("report", *args.Value("--reference"));
    }
    const report::Language language = ChooseReportLanguage("report", args);
    const std::vector<VerificationRecord> verifications = VerificationRecords(args);
    if (args.Has("--only-verification")) {
        // The certificate is drawn from the records alone; the module is not asked.
        const RenderedReport rendered =
            RenderWithCertificate(nullptr, verifications, language, form);
        report::ReleaseFonts();
        SaveOutputFile(path, rendered.Text, force);
        // No module was read, so there are no findings to count.
        context.Out << Format(Tr("wrote %s (%s findings)\n"), {path, "0"});
        return kExitOk;
    }
    // The fonts are set up, and the texts that do not depend on the module laid out, while
    // the module is read.
    if (form == ReportForm::Pdf) {
        // Carries the request but no readings, which is enough for the texts that do not depend on
        // the module.
        report::ReportRecord sketch;
        sketch.Request = request;
        report::PrepareReport(report::MakeDocument(sketch, language));
    }

    CatchInterrupt();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    ProgressBar bar(true);
    const report::ReportRecord record =
        report::Gather(link, request, [&](const std::string& what, double done, double total) {
            // The bar takes whole numbers, so both are scaled by ten to keep one decimal: 2.5 of 4
            // is shown as 25 of 40.
            bar.Show(static_cast<std::size_t>(done * 10), static_cast<std::size_t>(total * 10),
                     Tr(what));
            // Returning false asks Gather to stop; the check after it covers an interrupt that
            // came too late for that.
            return !Interrupted();
        });
    link.Close();
    bar.Clear();
    // Only read so far, nothing written to the module: an interrupt just ends it.
    if (record.Stopped || Interrupted())
        throw Interruption(Tr("interrupted while gathering; no report was written"));

    // With verification records the certificate is rendered along with the module's report; a null
    // record, as above, means the certificate alone.
    const RenderedReport rendered =
        verifications.empty() ? RenderReport(record, language, form)
                              : RenderWithCertificate(&record, verifications, language, form);
    report::ReleaseFonts();
    ProtectWrites();
    SaveOutputFile(path, rendered.Text, force);

    const std::size_t findings = rendered.Findings;
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject()
            .String("file", path)
            .Int("findings", static_cast<int64_t>(findings))
            .Bool("complete", rendered.Complete)
            .EndObject();
        context.Out << json.Text() << "\n";
    } else {
        context.Out << Format(Tr("wrote %s (%s findings)\n"), {path, std::to_string(findings)});
    }
    // The file is already saved at this point. The note goes to stderr, so the JSON on context.Out
    // stays whole, and the exit code lets a script notice the gaps.
    if (!rendered.Complete) {
        std::cerr << "rq270ctl: "
                  << Tr("some values could not be read; the report marks them as not read") << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace ctl
