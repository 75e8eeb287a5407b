#pragma once
// A report as a PDF: A4 pages drawn with cairo and laid out with pango, DejaVu Sans embedded
// (cairo embeds the subsets used), the text in reading order, page numbers in every footer, a
// table that runs over a page break repeating its header, nothing cut at a page's edge, and
// the trend as a vector plot with labelled axes.
#include <string>

#include "report/Document.h"

namespace report {

// The family the report is set in.
inline constexpr const char* kPdfFont = "DejaVu Sans";

// The PDF's bytes into `pdf`; false with the reason when cairo could not make it.
bool PdfReport(const Document& document, std::string& pdf, std::string& error);

// Starts setting up the fonts on a thread of its own (fontconfig, pango and cairo take tens of
// milliseconds the first time), for a program that knows it will draw a PDF and has other
// work first, such as reading the module; PdfReport waits for it. Optional: without it
// PdfReport sets them up itself.
void PrepareFonts();
// The same, and then lays out `sketch`, the report as it will be before anything is read
// (MakeDocument of a record holding the request only): its texts that do not depend on the
// module (headings, labels, the meanings of the settings) are then laid out already.
void PrepareReport(Document sketch);

// Frees the fonts pango, cairo and fontconfig keep for the whole process, for a program that
// ends after its report (so that a leak checker sees nothing left). Never in a program that
// goes on drawing text: Qt shares fontconfig.
void ReleaseFonts();

}  // namespace report
