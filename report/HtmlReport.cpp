/*
 * Turns a Document into one HTML page that needs no other file, with its style and plots written
 * inline. HtmlReport writes the head, then goes through the blocks in order; TableHtml and PlotSvg
 * append to the same stream. The document's strings pass through HtmlEscaped on the way out, table
 * cells by way of HtmlLines. SVG coordinates go through Number instead, which keeps them
 * independent of language and locale.
 */
#include "report/HtmlReport.h"

#include <locale>
#include <sstream>

#include "report/PlotScale.h"

namespace report {

namespace {

// Sizes are in the SVG's own units, which the viewBox scales to the page width. The margins leave
// a frame of 700 - 60 - 20 = 620 by 320 - 15 - 45 = 260; tick and axis labels are drawn in the
// left and bottom margins.
constexpr double kWidth = 700;
constexpr double kHeight = 320;
constexpr double kLeft = 60;
constexpr double kRight = 20;
constexpr double kTop = 15;
constexpr double kBottom = 45;
constexpr double kLegendRow = 18;

// The class names here must match those written by TableHtml and HtmlReport. The print rules
// repeat a table's head on each page it reaches and avoid splitting rows, plots and signatures.
const char* const kStyle =
    "body{font-family:'DejaVu Sans',sans-serif;font-size:10pt;color:#000;background:#fff;"
    "max-width:190mm;margin:1em auto;padding:0 1em}"
    "h1{font-size:16pt;margin:0 0 .6em}"
    "h2{font-size:12pt;margin:1.2em 0 .4em;border-bottom:1px solid #888}"
    "table{border-collapse:collapse;width:100%;margin:.3em 0}"
    "th,td{border:1px solid #aaa;padding:2px 4px;text-align:left;vertical-align:top}"
    "th{background:#eee}"
    "table.fields td{border:none;padding:1px 4px}"
    "table.fields td:first-child{color:#444;width:30%}"
    "tr.marked td{font-weight:bold;background:#fde2e2}"
    "svg{width:100%;height:auto}"
    "ul.findings li{margin:.2em 0}"
    ".signatures{display:flex;gap:3em;margin-top:2.5em}"
    ".signatures div{flex:1;border-top:1px solid #000;padding-top:.3em}"
    "@page{size:A4;margin:15mm}"
    "@media print{body{margin:0;max-width:none;padding:0}"
    "thead{display:table-header-group}tr,svg,.signatures{break-inside:avoid}"
    "h2{break-after:avoid}}";

// A coordinate of the SVG: always with a point, whatever the user's locale says.
std::string Number(double value) {
    // A decimal comma would break the path data, where a comma separates numbers: "12,5" would be
    // read as 12 and 5. The classic locale also adds no thousands separators.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed);
    text.precision(1);
    text << value;
    return text.str();
}

// A cell's text with its line breaks (a note of several lines) kept as breaks.
std::string HtmlLines(const std::string& text) {
    // The text is split before it is escaped, since escaping afterwards would turn the inserted
    // tags into visible text. A trailing line break leaves an empty last piece, which is harmless
    // to substr.
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        out += HtmlEscaped(text.substr(start, at - start)) + "<br>";
        start = at + 1;
    }
    return out + HtmlEscaped(text.substr(start));
}

// `fields` chooses only the style class; the head is left out whenever Header is empty, whichever
// kind of table it is.
void TableHtml(std::ostringstream& out, const Table& table, bool fields) {
    out << (fields ? "<table class=\"fields\">\n" : "<table>\n");
    if (!table.Header.empty()) {
        out << "<thead><tr>";
        for (const std::string& cell : table.Header) out << "<th>" << HtmlEscaped(cell) << "</th>";
        out << "</tr></thead>\n";
    }
    out << "<tbody>\n";
    for (std::size_t r = 0; r < table.Rows.size(); ++r) {
        // Marked needs an entry for every row: at() throws if it is shorter than Rows.
        out << (table.Marked.at(r) ? "<tr class=\"marked\">" : "<tr>");
        for (const std::string& cell : table.Rows[r]) out << "<td>" << HtmlLines(cell) << "</td>";
        out << "</tr>\n";
    }
    out << "</tbody></table>\n";
}

void PlotSvg(std::ostringstream& out, const Plot& plot, Language language) {
    const Axis time = TimeAxis(plot);
    const Axis value = ValueAxis(plot);
    // Rounds up to rows of three legend entries: 3 series give (3 + 2) / 3 = 1 row, 4 give 2, and
    // none gives 0. The rows are added below the plot's fixed height.
    const double legend = kLegendRow * static_cast<double>((plot.Series.size() + 2) / 3);
    const double height = kHeight + legend;
    const double w = kWidth - kLeft - kRight;
    const double h = kHeight - kTop - kBottom;
    // Maps Low to 60 and High to 680. Both mappings divide by the axis range, so High must differ
    // from Low.
    const auto x = [&](double t) { return kLeft + (t - time.Low) / (time.High - time.Low) * w; };
    // SVG's y grows downwards, hence the subtraction: Low lands at 275, the frame's bottom, and
    // High at 15, its top.
    const auto y = [&](double v) {
        return kTop + h - (v - value.Low) / (value.High - value.Low) * h;
    };
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << Number(kWidth) << " "
        << Number(height) << "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">\n";
    out << "<rect x=\"" << Number(kLeft) << "\" y=\"" << Number(kTop) << "\" width=\"" << Number(w)
        << "\" height=\"" << Number(h) << "\" fill=\"none\" stroke=\"#000\"/>\n";
    // SVG paints in document order, so the grid is written before the series and the curves lie
    // over it.
    for (const double t : time.Ticks) {
        out << "<line x1=\"" << Number(x(t)) << "\" y1=\"" << Number(kTop) << "\" x2=\""
            << Number(x(t)) << "\" y2=\"" << Number(kTop + h) << "\" stroke=\"#ddd\"/>"
            << "<text x=\"" << Number(x(t)) << "\" y=\"" << Number(kTop + h + 14)
            << "\" text-anchor=\"middle\">" << NumberText(t, time.Decimals, language)
            << "</text>\n";
    }
    // The label ends 4 units left of the frame and sits 4 lower than its line, because y gives the
    // text's baseline and not its middle.
    for (const double v : value.Ticks) {
        out << "<line x1=\"" << Number(kLeft) << "\" y1=\"" << Number(y(v)) << "\" x2=\""
            << Number(kLeft + w) << "\" y2=\"" << Number(y(v)) << "\" stroke=\"#ddd\"/>"
            << "<text x=\"" << Number(kLeft - 4) << "\" y=\"" << Number(y(v) + 4)
            << "\" text-anchor=\"end\">" << NumberText(v, value.Decimals, language) << "</text>\n";
    }
    out << "<text x=\"" << Number(kLeft + w / 2) << "\" y=\"" << Number(kTop + h + 32)
        << "\" text-anchor=\"middle\">" << HtmlEscaped(plot.XLabel) << "</text>\n";
    // The origin is moved first and then turned, so the text is centred on the frame's height and
    // reads from bottom to top.
    out << "<text transform=\"translate(14 " << Number(kTop + h / 2)
        << ") rotate(-90)\" text-anchor=\"middle\">" << HtmlEscaped(plot.YLabel) << "</text>\n";
    // Values sets the number of points, so Times must be at least as long. Neighbouring points are
    // joined by a straight line however far apart in time they are. A series without values draws
    // no curve but still gets its legend entry.
    for (std::size_t s = 0; s < plot.Series.size(); ++s) {
        const PlotSeries& series = plot.Series[s];
        out << "<path fill=\"none\" stroke-width=\"1.5\" stroke=\"" << SeriesColour(series.Colour)
            << "\" d=\"";
        for (std::size_t k = 0; k < series.Values.size(); ++k)
            out << (k == 0 ? "M" : " L") << Number(x(series.Times[k])) << " "
                << Number(y(series.Values[k]));
        out << "\"><title>" << HtmlEscaped(series.Name) << "</title></path>\n";
        // Column s % 3, row s / 3: series 4 goes to column 1 of the second row, at x = 60 + 206.7
        // and y = 320 + 18.
        const double lx = kLeft + static_cast<double>(s % 3) * (w / 3);
        const double ly = kHeight + static_cast<double>(s / 3) * kLegendRow;
        out << "<rect x=\"" << Number(lx) << "\" y=\"" << Number(ly - 9) << "\" width=\"18\" "
            << "height=\"4\" fill=\"" << SeriesColour(series.Colour) << "\"/><text x=\""
            << Number(lx + 24) << "\" y=\"" << Number(ly - 4) << "\">" << HtmlEscaped(series.Name)
            << "</text>\n";
    }
    out << "</svg>\n";
}

}  // namespace

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is fine for UTF-8, since these five characters never occur inside a
    // multi-byte sequence. Each input character is handled once, so the ampersand of an entity
    // just added is not escaped again. With both quotes replaced, the result also fits inside an
    // attribute value.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HtmlReport(const Document& document) {
    std::ostringstream out;
    // The policy blocks scripts and anything loaded from outside. Inline style has to be allowed
    // explicitly, or the browser would ignore kStyle; the plots are part of the markup and need no
    // permission.
    out << "<!DOCTYPE html>\n<html lang=\"" << LanguageCode(document.Lang) << "\">\n<head>\n"
        << "<meta charset=\"utf-8\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\">\n"
        << "<title>" << HtmlEscaped(document.Title + " - " + document.Footer) << "</title>\n"
        << "<style>" << kStyle << "</style>\n</head>\n<body>\n";
    // There is no default case: a kind not listed here would leave nothing on the page, so a new
    // Block::Kind needs its own case.
    for (const Block& block : document.Blocks) {
        switch (block.What) {
            case Block::Title:
                out << "<h1>" << HtmlEscaped(block.Text) << "</h1>\n";
                break;
            case Block::Heading:
                out << "<h2>" << HtmlEscaped(block.Text) << "</h2>\n";
                break;
            case Block::Paragraph:
                out << "<p>" << HtmlEscaped(block.Text) << "</p>\n";
                break;
            case Block::Fields:
                TableHtml(out, block.Data, true);
                break;
            case Block::TableOf:
                TableHtml(out, block.Data, false);
                break;
            case Block::PlotOf:
                // The language is passed for the tick labels, which use its decimal separator
                // while the coordinates keep the point.
                PlotSvg(out, block.Chart, document.Lang);
                break;
            case Block::Findings:
                // With no findings the block's Text is shown as a paragraph in place of an empty
                // list.
                if (block.Items.empty()) out << "<p>" << HtmlEscaped(block.Text) << "</p>\n";
                if (!block.Items.empty()) {
                    out << "<ul class=\"findings\">\n";
                    for (const std::string& item : block.Items)
                        out << "<li>" << HtmlEscaped(item) << "</li>\n";
                    out << "</ul>\n";
                }
                break;
            case Block::Signatures:
                // Each label becomes a column of equal width; the style's top border is the line
                // above it.
                out << "<div class=\"signatures\">";
                for (const std::string& label : block.Items)
                    out << "<div>" << HtmlEscaped(label) << "</div>";
                out << "</div>\n";
                break;
        }
    }
    out << "</body>\n</html>\n";
    return out.str();
}

}  // namespace report
