#pragma once
// What `report` and `fleet report` share: the options that shape a report, its language, and
// the drawing of a gathered record as a PDF or one HTML file.
#include <cstddef>
#include <string>

#include "cli/Arguments.h"
#include "cli/report/Language.h"
#include "cli/report/Record.h"

namespace ctl {

enum class ReportForm { Pdf, Html };

// --site, --technician, --note and --trend of `command`; the reference is the caller's.
report::ReportRequest ReportRequestOf(const std::string& command, const CommandArguments& args);

// --lang, or the locale's; the catalogue then answers in it. Czech by default gives way to
// English, said on standard error, when the Czech texts cannot be had; asked for, it fails.
report::Language ChooseReportLanguage(const std::string& command, const CommandArguments& args);

struct RenderedReport {
    std::string Text;  // the file's bytes
    std::size_t Findings = 0;
    bool Complete = true;  // every value was read
};

// The record in the language chosen, drawn as `form`; throws Failure when the PDF cannot be
// drawn. A command that ends after its reports calls report::ReleaseFonts itself; a window,
// which goes on drawing text, never does.
RenderedReport RenderReport(const report::ReportRecord& record, report::Language language,
                            ReportForm form);

}  // namespace ctl
