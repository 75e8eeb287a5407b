// report: a commissioning report of the module, as PDF or HTML.
#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/Json.h"
#include "cli/MessageText.h"
#include "cli/report/Document.h"
#include "cli/report/Gather.h"
#include "cli/report/HtmlReport.h"
#include "cli/report/Language.h"
#include "cli/report/PdfReport.h"
#include "platform/AtomicSave.h"

namespace ctl {

namespace {

// The longest --trend taken, one hour; the message at its check spells the range out as 0-3600, so
// the two change together.
constexpr double kMaxTrendSeconds = 3600;

enum class Form { Pdf, Html };

// Only `text` is lowered for the comparison, so `end` must be given in small letters: "Site.PDF"
// ends with ".pdf".
bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    // Both are walked from the last character back, which lines the endings up; the size check
    // above keeps this inside a shorter `text`. The cast is there because tolower must not get a
    // negative char.
    return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// The name alone settles the form. RunReport asks before it opens the link, so a wrong ending
// costs no gathering.
Form FormOf(const std::string& path) {
    if (EndsWith(path, ".pdf")) return Form::Pdf;
    if (EndsWith(path, ".html") || EndsWith(path, ".htm")) return Form::Html;
    throw UsageError(
        Format(Tr("report: \"%s\" ends neither in .pdf nor in .html"), {Printable(path)}));
}

// A text the technician typed, kept printable: a control byte or broken UTF-8 can neither
// garble the page nor reach the PDF's text as it came.
std::string Typed(const CommandArguments& args, const std::string& option) {
    return args.Has(option) ? Printable(*args.Value(option)) : std::string();
}

}  // namespace

// Arguments, reference and language are settled first, then the module is read, and the link is
// closed before the drawing. The file is saved last, so a failure in an earlier step leaves an
// existing file at `path` as it was.
int RunReport(Context& context, const Words& words) {
    const CommandArguments args("report", words);
    args.ExpectOperands(1, 1, Marked("the FILE to write (.pdf or .html)"));
    const std::string& path = args.Operands().front();
    const Form form = FormOf(path);
    report::Language language = report::LanguageOfLocale();
    if (args.Has("--lang") && !report::ParseLanguage(*args.Value("--lang"), language))
        throw UsageError(Format(Tr("report: --lang must be cs or en, not \"%s\""),
                                {Printable(*args.Value("--lang"))}));
    report::ReportRequest request;
    request.Site = Typed(args, "--site");
    request.Technician = Typed(args, "--technician");
    request.Note = Typed(args, "--note");
    if (args.Has("--trend")) {
        request.TrendSeconds = ParseDecimal(*args.Value("--trend"), "--trend");
        // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
        if (!(request.TrendSeconds >= 0 && request.TrendSeconds <= kMaxTrendSeconds))
            throw UsageError(Tr("report: --trend must be 0-3600 seconds"));
    }
    if (args.Has("--reference")) {
        request.ReferenceName = Printable(*args.Value("--reference"));
        // The file is opened by the name as typed; the printable form kept beside it may differ.
        request.Reference = ReadBackupFile("report", *args.Value("--reference"));
    }
    std::string error;
    if (!report::UseLanguage(language, error)) {
        // Czech asked for fails; Czech by default gives way to English, said on standard error.
        if (args.Has("--lang"))
            throw Failure(Format(Tr("%s; --lang en writes the report in English"), {error}));
        std::cerr << "rq270ctl: " << Format(Tr("%s; the report is written in English"), {error})
                  << "\n";
        language = report::Language::English;
        report::UseLanguage(language, error);
    }

    CatchInterrupt();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    ProgressBar bar(true);
    const report::ReportRecord record =
        report::Gather(link, request, [&](const std::string& what, double done, double total) {
            // The bar counts in whole numbers, so both are scaled by ten to keep one decimal: 1.25
            // of 5 becomes 12 of 50, shown as 24%.
            bar.Show(static_cast<std::size_t>(done * 10), static_cast<std::size_t>(total * 10),
                     Tr(what));
            // False tells Gather that an interrupt came. The check after the gathering asks again,
            // since one can also arrive after the last call.
            return !Interrupted();
        });
    link.Close();
    bar.Clear();
    // Only read so far, nothing written to the module: an interrupt just ends it.
    if (record.Stopped || Interrupted())
        throw Interruption(Tr("interrupted while gathering; no report was written"));

    const report::Document document = report::MakeDocument(record, language);
    std::string text;
    if (form == Form::Html) {
        text = report::HtmlReport(document);
    } else {
        const bool drawn = report::PdfReport(document, text, error);
        // Before the throw, so that the fonts are released whether or not the drawing succeeded.
        report::ReleaseFonts();
        if (!drawn) throw Failure(Format(Tr("cannot draw the PDF: %s"), {error}));
    }
    ProtectWrites();
    std::string cause;
    if (!platform::SaveFileAtomically(path, text, cause))
        throw Failure(Format(Tr("cannot write %s: %s"), {path, cause}));

    // Stays 0 when the document has no findings block.
    std::size_t findings = 0;
    for (const report::Block& block : document.Blocks)
        if (block.What == report::Block::Findings) findings = block.Items.size();
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject()
            .String("file", path)
            .Int("findings", static_cast<int64_t>(findings))
            .Bool("complete", !document.AnyReadFailed)
            .EndObject();
        context.Out << json.Text() << "\n";
    } else {
        context.Out << Format(Tr("wrote %s (%s findings)\n"), {path, std::to_string(findings)});
    }
    // The report is saved and announced by now; the failing exit code tells a script that it has
    // gaps, as "complete" being false does under --json.
    if (document.AnyReadFailed) {
        std::cerr << "rq270ctl: "
                  << Tr("some values could not be read; the report marks them as not read") << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace ctl
