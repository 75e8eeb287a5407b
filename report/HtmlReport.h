#pragma once
// A report as one self-contained HTML file: inline CSS (on screen and for printing on A4) and
// the trend as inline SVG, one path per input; nothing is fetched from anywhere. Every text is
// escaped, the technician's own above all.
#include <string>

#include "report/Document.h"

namespace report {

std::string HtmlReport(const Document& document);

// `text` for HTML element content and attribute values: & < > " ' as references.
std::string HtmlEscaped(const std::string& text);

}  // namespace report
