#include "cli/ReportOptions.h"

#include <iostream>

#include "cli/Commands.h"
#include "report/Document.h"
#include "report/ReportText.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

constexpr double kMaxTrendSeconds = 3600;

// A text the technician typed, kept printable: a control byte or broken UTF-8 can neither
// garble the page nor reach the PDF's text as it came.
std::string Typed(const CommandArguments& args, const std::string& option) {
    return args.Has(option) ? Printable(*args.Value(option)) : std::string();
}

}  // namespace

report::ReportRequest ReportRequestOf(const std::string& command, const CommandArguments& args) {
    report::ReportRequest request;
    request.Site = Typed(args, "--site");
    request.Technician = Typed(args, "--technician");
    // The note alone may run over several lines; they stay lines in the PDF and the HTML.
    request.Note = args.Has("--note") ? PrintableLines(*args.Value("--note")) : std::string();
    if (args.Has("--trend")) {
        request.TrendSeconds = ParseDecimal(*args.Value("--trend"), "--trend");
        if (!(request.TrendSeconds >= 0 && request.TrendSeconds <= kMaxTrendSeconds))
            throw UsageError(Format(Tr("%s: --trend must be 0-3600 seconds"), {command}));
    }
    return request;
}

report::Language ChooseReportLanguage(const std::string& command, const CommandArguments& args) {
    report::Language language = report::LanguageOfLocale();
    if (args.Has("--lang") && !report::ParseLanguage(*args.Value("--lang"), language))
        throw UsageError(Format(Tr("%s: --lang must be cs or en, not \"%s\""),
                                {command, Printable(*args.Value("--lang"))}));
    // The report's language is the report's alone: the messages stay in the session's.
    std::string error;
    if (!report::HasTexts(language, error)) {
        if (args.Has("--lang"))
            throw Failure(Format(Tr("%s; --lang en writes the report in English"), {error}));
        std::cerr << "rq270ctl: " << Format(Tr("%s; the report is written in English"), {error})
                  << "\n";
        language = report::Language::English;
    }
    return language;
}

}  // namespace ctl
