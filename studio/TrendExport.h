#pragma once
// The trend's exports: the plot as the view shows it, drawn into a PNG picture or an SVG
// drawing (gaps stay blank in both, as on the screen) under a heading that lets the picture
// stand alone: a title naming the module, its address and site, the span shown in local
// time, and a legend of each input shown in its colour with its unit. And the rows of the
// CSV recording.
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <string>

#include "studio/RecordingFile.h"

class QPainter;

namespace studio {

class TrendView;
struct TrendReading;

// A reading's row of the CSV, without its line end: its local time, the `seconds` since the
// recording's first row, then each value with its decimals
// ("2027-01-03T15:12:27.125+01:00,0.1000234,1.25,..."). A gap is a row of its time and
// seconds with the value columns left empty ("...,0.2,,,,,,"): a spreadsheet's chart breaks
// its line at empty cells, and the file keeps its columns.
std::string TrendCsvRow(const TrendReading& reading, double seconds);

// What the heading of an export says beside the view's own inputs and span.
struct ExportTitle {
    RecordingModule Module;
    // The local time of the trend's time 0, in milliseconds since 1970-01-01 UTC; without
    // it the span is told in the trend's seconds.
    bool HasZero = false;
    int64_t ZeroMillis = 0;
};

// The heading's lines: the title ("RQ-270   v.1.03 – adresa 1 – Hala 3") and the span
// ("2027-01-03 15:12:27 – 15:13:27", the date again when the end lies on another day).
QString ExportTitleLine(const ExportTitle& title);
QString ExportSpanLine(const TrendView& view, const ExportTitle& title);
// The legend's entries, one an input shown: "AIN0 [V]".
QStringList ExportLegend(const TrendView& view);
// The picture's size and where the plot lies in it, below the heading.
QRect ExportPlotArea(const TrendView& view, const ExportTitle& title);

// False when the file cannot be written.
bool ExportPng(TrendView& view, const ExportTitle& title, const QString& path);
bool ExportSvg(TrendView& view, const ExportTitle& title, const QString& path);
// The file an export goes to, asked of the user (empty: none chosen).
QString AskExportPath(QWidget* parent, bool svg);

}  // namespace studio
