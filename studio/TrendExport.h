#pragma once
// The trend's exports: the plot as the view shows it, drawn into a PNG picture or an SVG
// drawing of the view's size (gaps stay blank in both, as on the screen), and the rows of the
// CSV recording.
#include <QString>
#include <string>

namespace studio {

class TrendView;
struct TrendReading;

// A reading's row of the CSV, without its line end: its time, then each value with its
// decimals ("2027-01-03T15:12:27.125,1.25,..."). A gap is a row of its time with the value
// columns left empty ("2027-01-03T15:12:27.125,,,,,,"): a spreadsheet's chart breaks its
// line at empty cells, and the file keeps its columns.
std::string TrendCsvRow(const TrendReading& reading);

// False when the file cannot be written.
bool ExportPng(TrendView& view, const QString& path);
bool ExportSvg(TrendView& view, const QString& path);

}  // namespace studio
