/*
 * Paints the limits and the markers over a trend that is already laid out, taking pixel positions
 * from the TrendView. DrawLimits works in one value band and DrawMarkers over the whole plot. Each
 * saves the painter, clips to its rectangle and restores the painter, so pens and clipping do not
 * leak into later drawing.
 */
#include "studio/TrendOverlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "studio/TrendLimits.h"
#include "studio/TrendMarkers.h"

namespace studio {

QColor MarkerColour(bool dark) {
    // Apart from the six inputs' hues and from the cursor's text-coloured dashes.
    return dark ? QColor(0xff, 0x8a, 0xd8) : QColor(0xad, 0x14, 0x57);
}

void DrawLimits(QPainter& painter, const TrendView& view, const TrendView::ValueBand& band,
                const TrendLimits& limits, bool dark) {
    const QRect& rect = band.Rect;
    painter.save();
    painter.setClipRect(rect);
    for (int input = 0; input < kTrendInputs; ++input) {
        // Bit n of the band's mask stands for AINn; inputs not drawn in this band are passed over.
        if (((band.Inputs >> input) & 1) == 0) continue;
        const AinLimits& in = limits.Ain[input];
        if (!in.Any()) continue;
        const QColor colour = TrendView::InputColour(input, dark);
        // The allowed region up to the band's edge where a limit is absent.
        const int top = in.High ? view.YAtValue(*in.High, band) : rect.top();
        const int bottom = in.Low ? view.YAtValue(*in.Low, band) : rect.bottom();
        QColor fill = colour;
        fill.setAlpha(dark ? 40 : 28);
        // Pixel y grows downwards, so the upper limit gives the top edge. An inverted rectangle is
        // not filled; with equal limits top equals bottom and one row of pixels is tinted.
        if (bottom >= top)
            painter.fillRect(QRect(QPoint(rect.left(), top), QPoint(rect.right(), bottom)), fill);
        QPen pen(colour, 1, Qt::DashLine);
        // A cosmetic pen stays one pixel wide even when the painter is scaled.
        pen.setCosmetic(true);
        painter.setPen(pen);
        if (in.High) painter.drawLine(rect.left(), top, rect.right(), top);
        if (in.Low) painter.drawLine(rect.left(), bottom, rect.right(), bottom);
    }
    painter.restore();
}

void DrawMarkers(QPainter& painter, const TrendView& view, const QRect& plot, bool dark) {
    const TrendMarkers& markers = view.Markers();
    if (!markers.Any()) return;
    const double end = view.ViewEnd();
    const double from = end - view.ViewSpan();
    const QColor colour = MarkerColour(dark);
    painter.save();
    painter.setClipRect(plot);
    if (markers.Both()) {
        // The shaded span is cut to the visible times. With a view of 10 to 20 s, markers at 5 and
        // 15 shade 10 to 15; markers at 2 and 5 give left at 10 and right at 5, so nothing is
        // shaded.
        const int left = view.XAtTime(std::max(from, std::min(*markers.A, *markers.B)), plot);
        const int right = view.XAtTime(std::min(end, std::max(*markers.A, *markers.B)), plot);
        QColor shade = colour;
        shade.setAlpha(dark ? 30 : 22);
        if (right > left)
            painter.fillRect(QRect(QPoint(left, plot.top()), QPoint(right, plot.bottom())), shade);
    }
    const QFontMetrics metrics(painter.font());
    const auto one = [&](const std::optional<double>& time, const QString& letter) {
        // A marker outside the view gets no line or tag, though its side of the shading may still
        // show.
        if (!time || *time < from || *time > end) return;
        const int x = view.XAtTime(*time, plot);
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        // Its letter in a tag at the top, white (or black) on the marker's colour.
        const int w = metrics.horizontalAdvance(letter) + 6;
        const QRect tag(x - w / 2, plot.top(), w, metrics.height());
        painter.fillRect(tag, colour);
        painter.setPen(dark ? Qt::black : Qt::white);
        painter.drawText(tag, Qt::AlignCenter, letter);
    };
    one(markers.A, QStringLiteral("A"));
    one(markers.B, QStringLiteral("B"));
    painter.restore();
}

}  // namespace studio
