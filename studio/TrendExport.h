#pragma once
// The trend's exports: the plot as the view shows it, drawn into a PNG picture or an SVG
// drawing of the view's size.
#include <QString>

namespace studio {

class TrendView;

// False when the file cannot be written.
bool ExportPng(TrendView& view, const QString& path);
bool ExportSvg(TrendView& view, const QString& path);

}  // namespace studio
