#pragma once
// The certificate of verification records (service/Verification.h): for each verified input
// its loop, range and reference instrument, the table of test points as found and as left
// (applied, measured, error, error in % of span, tolerance, pass or fail), a plot of the
// errors against the tolerance band, the verdict and signature lines with the printed name,
// company and date. It is made of the commissioning report's blocks, so the PDF and the HTML
// draw it as they draw the report, after it or alone.
#include <string>
#include <vector>

#include "report/Document.h"
#include "report/Render.h"
#include "service/Verification.h"

namespace report {

// The blocks of `records`, in `language`.
std::vector<Block> CertificateBlocks(const std::vector<ctl::VerificationRecord>& records,
                                     Language language);
// A document of the certificate alone.
Document CertificateDocument(const std::vector<ctl::VerificationRecord>& records,
                             Language language);

}  // namespace report

namespace ctl {

// The commissioning report of `record` with the certificate of `records` after it, or (no
// `record`) the certificate alone, drawn as `form`; throws Failure when the PDF cannot be
// drawn.
RenderedReport RenderWithCertificate(const report::ReportRecord* record,
                                     const std::vector<VerificationRecord>& records,
                                     report::Language language, ReportForm form);

}  // namespace ctl
