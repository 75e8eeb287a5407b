/*
 * Turns a command's options into a report request and a language, and later a gathered record into
 * the bytes of a PDF or HTML file. The caller gathers the record in between and saves the bytes
 * itself. The language chosen also switches the message catalogue, which is shared state, so it is
 * chosen before the drawing and the same value is handed on to it.
 */
#include "cli/report/ReportOptions.h"

#include <iostream>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/MessageText.h"
#include "cli/report/Document.h"
#include "cli/report/HtmlReport.h"
#include "cli/report/PdfReport.h"

namespace ctl {

namespace {

constexpr double kMaxTrendSeconds = 3600;

// A text the technician typed, kept printable: a control byte or broken UTF-8 can neither
// garble the page nor reach the PDF's text as it came.
std::string Typed(const CommandArguments& args, const std::string& option) {
    // An option not given becomes an empty text.
    return args.Has(option) ? Printable(*args.Value(option)) : std::string();
}

}  // namespace

// Options not given leave the request's defaults; `command` only names the caller in the error.
report::ReportRequest ReportRequestOf(const std::string& command, const CommandArguments& args) {
    report::ReportRequest request;
    request.Site = Typed(args, "--site");
    request.Technician = Typed(args, "--technician");
    request.Note = Typed(args, "--note");
    if (args.Has("--trend")) {
        request.TrendSeconds = ParseDecimal(*args.Value("--trend"), "--trend");
        // The range is negated so that a NaN is refused as well.
        if (!(request.TrendSeconds >= 0 && request.TrendSeconds <= kMaxTrendSeconds))
            throw UsageError(Format(Tr("%s: --trend must be 0-3600 seconds"), {command}));
    }
    return request;
}

report::Language ChooseReportLanguage(const std::string& command, const CommandArguments& args) {
    report::Language language = report::LanguageOfLocale();
    // Without --lang the locale's language stands; ParseLanguage is then not called.
    if (args.Has("--lang") && !report::ParseLanguage(*args.Value("--lang"), language))
        throw UsageError(Format(Tr("%s: --lang must be cs or en, not \"%s\""),
                                {command, Printable(*args.Value("--lang"))}));
    std::string error;
    if (!report::UseLanguage(language, error)) {
        if (args.Has("--lang"))
            throw Failure(Format(Tr("%s; --lang en writes the report in English"), {error}));
        std::cerr << "rq270ctl: " << Format(Tr("%s; the report is written in English"), {error})
                  << "\n";
        // The result must change along with the catalogue, or the caller would draw the document
        // in a language its messages are not in.
        language = report::Language::English;
        report::UseLanguage(language, error);
    }
    return language;
}

RenderedReport RenderReport(const report::ReportRecord& record, report::Language language,
                            ReportForm form) {
    const report::Document document = report::MakeDocument(record, language);
    RenderedReport rendered;
    rendered.Complete = !document.AnyReadFailed;
    // The count is taken from the document, before either form is drawn, so PDF and HTML report
    // the same number.
    for (const report::Block& block : document.Blocks)
        if (block.What == report::Block::Findings) rendered.Findings = block.Items.size();
    if (form == ReportForm::Html) {
        rendered.Text = report::HtmlReport(document);
        return rendered;
    }
    std::string error;
    // On failure the text drawn so far goes with the exception; the caller never gets half a PDF.
    if (!report::PdfReport(document, rendered.Text, error))
        throw Failure(Format(Tr("cannot draw the PDF: %s"), {error}));
    return rendered;
}

}  // namespace ctl
