/*
 * Draws a report document as HTML or PDF bytes and returns them with the number of findings and
 * whether every read succeeded. RenderReport first makes the document from a record, then takes
 * the same path through RenderDocument.
 */
#include "report/Render.h"

#include "report/Document.h"
#include "report/HtmlReport.h"
#include "report/PdfReport.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

RenderedReport RenderReport(const report::ReportRecord& record, report::Language language,
                            ReportForm form) {
    return RenderDocument(report::MakeDocument(record, language), form);
}

RenderedReport RenderDocument(const report::Document& document, ReportForm form) {
    RenderedReport rendered;
    rendered.Complete = !document.AnyReadFailed;
    // A document without a Findings block leaves the count at 0.
    for (const report::Block& block : document.Blocks)
        if (block.What == report::Block::Findings) rendered.Findings = block.Items.size();
    if (form == ReportForm::Html) {
        rendered.Text = report::HtmlReport(document);
        return rendered;
    }
    std::string error;
    if (!report::PdfReport(document, rendered.Text, error))
        throw Failure(Format(Tr("cannot draw the PDF: %s"), {error}));
    return rendered;
}

}  // namespace ctl
