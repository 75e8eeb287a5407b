#pragma once
// A gathered record drawn in one language as a PDF or one HTML file, with what a caller says
// of it (its findings, whether every value was read).
#include <cstddef>
#include <string>

#include "report/Document.h"
#include "report/Language.h"
#include "report/Record.h"

namespace ctl {

enum class ReportForm { Pdf, Html };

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
// A document made already, drawn as `form`, with its findings and completeness.
RenderedReport RenderDocument(const report::Document& document, ReportForm form);

}  // namespace ctl
