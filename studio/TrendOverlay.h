#pragma once
// What the trend draws over its values: the band of each input's limits in its value band
// (the allowed region tinted in the input's colour, each limit a dashed line), and the
// markers A and B (a line each with its letter, the span between them lightly shaded).
#include <QColor>

#include "studio/TrendView.h"

class QPainter;

namespace studio {

struct TrendLimits;

QColor MarkerColour(bool dark);
void DrawLimits(QPainter& painter, const TrendView& view, const TrendView::ValueBand& band,
                const TrendLimits& limits, bool dark);
void DrawMarkers(QPainter& painter, const TrendView& view, const QRect& plot, bool dark);

}  // namespace studio
