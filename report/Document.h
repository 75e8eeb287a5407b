#pragma once
// A report as its renderers see it: the record turned into texts of one language and laid
// out as a sequence of blocks (title, fields, headings, tables, the trend's plot, the
// findings, the signatures). The PDF and the HTML are drawn from the same blocks, so their
// contents and order cannot drift apart.
#include <string>
#include <vector>

#include "report/Language.h"
#include "report/Record.h"

namespace report {

struct Table {
    std::vector<std::string> Header;  // empty: a table of fields (label, value)
    std::vector<double> Widths;       // of each column, as parts of the whole
    std::vector<std::vector<std::string>> Rows;
    std::vector<bool> Marked;  // per row: shown stressed (a value that differs)
};

struct PlotSeries {
    std::string Name;  // "AIN0 [V]"
    std::vector<double> Times;
    std::vector<double> Values;
    // Which of the report's colours it is drawn in: an input keeps its colour in every plot.
    std::size_t Colour = 0;
};

struct Plot {
    std::string XLabel;  // "time [s]"
    std::string YLabel;  // "value [V]": one unit a plot
    double Span = 0;     // seconds
    std::vector<PlotSeries> Series;
};

struct Block {
    enum Kind { Title, Heading, Fields, TableOf, Paragraph, PlotOf, Findings, Signatures } What;
    std::string Text;                // the title, heading or paragraph
    Table Data;                      // Fields, TableOf
    Plot Chart;                      // PlotOf
    std::vector<std::string> Items;  // Findings: one a line; Signatures: the labels
};

struct Document {
    Language Lang = Language::Czech;
    std::string Title;
    // "Page %s of %s" in the document's language, for the PDF's footer.
    std::string PagePattern;
    // What each page's footer names besides its number: the module and the date.
    std::string Footer;
    std::vector<Block> Blocks;
    bool AnyReadFailed = false;
};

// The texts are in `language` (ReportText.h), whatever the session's language is.
Document MakeDocument(const ReportRecord& record, Language language);

// A number with `decimals` decimals and the language's separator ("-1,25").
std::string NumberText(double value, int decimals, Language language);

}  // namespace report
