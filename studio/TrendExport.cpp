/*
 * Draws the trend into a PNG or SVG under a heading of title, span and wrapped legend, and formats
 * the rows of the CSV recording. ExportPng and ExportSvg both size their target from
 * ExportPlotArea and hand a painter to DrawExport, which paints the heading and then lets the view
 * draw itself below it. The heading is measured by HeadingHeight and painted by DrawHeading in two
 * separate passes, so both have to use the same fonts, gaps and legend order. Everything is laid
 * out in the view's logical pixels.
 */
#include "studio/TrendExport.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

#include "link/AinCsv.h"
#include "platform/LocalTime.h"
#include "studio/LocaleNumber.h"
#include "studio/SamplingJob.h"
#include "studio/TrendView.h"

namespace studio {

namespace {

constexpr int kMargin = 8;
constexpr int kLineGap = 4;
constexpr int kSwatch = 12;
constexpr int kEntryGap = 18;

bool IsDark(const QPalette& palette) {
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

QFont TitleFont(const TrendView& view) {
    QFont font = view.font();
    font.setBold(true);
    return font;
}

// Where each legend entry stands in a heading of `width`, the entries wrapped onto as many
// rows as they need; the rows' count in `rows`.
std::vector<QPoint> LegendPlaces(const TrendView& view, const QStringList& legend, int width,
                                 int& rows) {
    // The returned y is a row number, not pixels; DrawHeading multiplies it by the row height.
    // With a width of 200 and entries 80 wide, the first two stand at x 8 and 106, and the third
    // would end at 284, past 192, so it starts row 1.
    const QFontMetrics metrics(view.font());
    std::vector<QPoint> places;
    int x = kMargin;
    int row = 0;
    for (const QString& entry : legend) {
        const int entryWidth = kSwatch + 6 + metrics.horizontalAdvance(entry);
        // The first test keeps an entry wider than the whole heading on its current row; without
        // it such an entry would leave an empty row above.
        if (x > kMargin && x + entryWidth > width - kMargin) {
            x = kMargin;
            ++row;
        }
        places.emplace_back(x, row);
        x += entryWidth + kEntryGap;
    }
    // An empty legend takes no rows, so the heading gets no blank line for it.
    rows = legend.isEmpty() ? 0 : row + 1;
    return places;
}

// The sum follows DrawHeading step by step, and a change to one needs the same change in the
// other. With a title 17 high, lines of 16 and one legend row it is 8 + 17 + 4 + 16 + 4 + 20 + 8 =
// 77.
int HeadingHeight(const TrendView& view) {
    const int line = QFontMetrics(view.font()).height();
    const int title = QFontMetrics(TitleFont(view)).height();
    int rows = 0;
    LegendPlaces(view, ExportLegend(view), view.width(), rows);
    return kMargin + title + kLineGap + line + kLineGap + rows * (line + kLineGap) + kMargin;
}

QString LocalText(int64_t millis, bool withDate, bool withMillis) {
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(millis);
    QString format = withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss");
    if (withMillis) format += QStringLiteral(".zzz");
    return moment.toString(format);
}

// The heading over the plot: title, span and legend, in the view's palette and font.
void DrawHeading(TrendView& view, const ExportTitle& title, QPainter& painter) {
    const QPalette& pal = view.palette();
    const bool dark = IsDark(pal);
    const int width = view.width();
    const int height = HeadingHeight(view);
    painter.fillRect(QRect(0, 0, width, height), pal.color(QPalette::Base));
    painter.setPen(pal.color(QPalette::Text));
    const QFont titleFont = TitleFont(view);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int line = QFontMetrics(view.font()).height();
    painter.setFont(titleFont);
    int y = kMargin;
    painter.drawText(QRect(kMargin, y, width - 2 * kMargin, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, ExportTitleLine(title));
    y += titleHeight + kLineGap;
    painter.setFont(view.font());
    painter.drawText(QRect(kMargin, y, width - 2 * kMargin, line), Qt::AlignLeft | Qt::AlignVCenter,
                     ExportSpanLine(view, title));
    y += line + kLineGap;
    const QStringList legend = ExportLegend(view);
    int rows = 0;
    const std::vector<QPoint> places = LegendPlaces(view, legend, width, rows);
    // Counts only the inputs shown. ExportLegend skips hidden inputs in the same order, so `entry`
    // indexes both `places` and `legend`: with inputs 0 and 3 shown, input 3 is entry 1.
    int entry = 0;
    for (int input = 0; input < kTrendInputs; ++input) {
        if (!view.InputShown(input)) continue;
        const QPoint place = places[static_cast<std::size_t>(entry)];
        const int top = y + place.y() * (line + kLineGap);
        const QRect swatch(place.x(), top + (line - kSwatch) / 2, kSwatch, kSwatch);
        painter.fillRect(swatch, TrendView::InputColour(input, dark));
        painter.setPen(pal.color(QPalette::Text));
        // QRect::right() is the last pixel inside the swatch, so + 7 leaves the 6 pixel gap that
        // LegendPlaces counted.
        painter.drawText(QRect(swatch.right() + 7, top, width, line),
                         Qt::AlignLeft | Qt::AlignVCenter, legend[entry]);
        ++entry;
    }
}

void DrawExport(TrendView& view, const ExportTitle& title, QPainter& painter) {
    DrawHeading(view, title, painter);
    const QRect plot = ExportPlotArea(view, title);
    // The view draws from its own origin, so the painter is moved below the heading for that call
    // and put back afterwards.
    painter.save();
    painter.translate(plot.topLeft());
    view.Draw(painter, QRect(QPoint(0, 0), plot.size()));
    painter.restore();
}

}  // namespace

std::string TrendCsvRow(const TrendReading& reading, double seconds) {
    const std::string time =
        platform::IsoTimeText(reading.Moment) + "," + rqlink::CsvSecondsText(seconds);
    // One comma per input after the seconds gives that many empty columns, so a gap has as many
    // fields as a reading.
    if (reading.Gap) return time + std::string(rqlink::kAinInputCount, ',');
    return time + rqlink::AinCsvValues(reading.Ain);
}

QString ExportTitleLine(const ExportTitle& title) {
    const RecordingModule& module = title.Module;
    QStringList parts;
    // simplified() trims the identity and turns runs of spaces into one, which keeps the title on
    // one line. A negative address or an empty site is left out together with its dash.
    parts << (module.Identity.empty() ? QStringLiteral("Modul RQ-270")
                                      : QString::fromStdString(module.Identity).simplified());
    if (module.Address >= 0) parts << QStringLiteral("adresa %1").arg(module.Address);
    if (!module.Site.empty()) parts << QString::fromStdString(module.Site);
    return parts.join(QStringLiteral(" – "));
}

QString ExportSpanLine(const TrendView& view, const ExportTitle& title) {
    const double end = view.ViewEnd();
    const double from = end - view.ViewSpan();
    // The span's length in the decimals its size needs: "(60.0 s)", "(0.250 s)".
    const double seconds = view.ViewSpan();
    const QString length =
        QStringLiteral("(%1 s)").arg(LocaleNumber(seconds, 'f', seconds >= 10 ? 1 : 3));
    // Without a zero time the view's seconds cannot be turned into clock time, so they are shown
    // as they are.
    if (!title.HasZero)
        return QStringLiteral("Čas od začátku: %1 s – %2 s %3")
            .arg(LocaleNumber(from, 'f', 3), LocaleNumber(end, 'f', 3), length);
    // Rounded, not cut: a product that lands just under a whole millisecond would otherwise show
    // one millisecond too early.
    const auto fromMillis = title.ZeroMillis + static_cast<int64_t>(std::llround(from * 1000));
    const auto endMillis = title.ZeroMillis + static_cast<int64_t>(std::llround(end * 1000));
    // Milliseconds where a span of seconds would read as nothing.
    const bool millis = view.ViewSpan() < 10;
    const bool sameDay = QDateTime::fromMSecsSinceEpoch(fromMillis).date() ==
                         QDateTime::fromMSecsSinceEpoch(endMillis).date();
    return QStringLiteral("%1 – %2 %3")
        .arg(LocalText(fromMillis, true, millis), LocalText(endMillis, !sameDay, millis), length);
}

QStringList ExportLegend(const TrendView& view) {
    QStringList legend;
    for (int input = 0; input < kTrendInputs; ++input) {
        if (!view.InputShown(input)) continue;
        legend << (view.Unit(input).isEmpty()
                       ? QStringLiteral("AIN%1").arg(input)
                       : QStringLiteral("AIN%1 [%2]").arg(input).arg(view.Unit(input)));
    }
    return legend;
}

QRect ExportPlotArea(const TrendView& view, const ExportTitle&) {
    // The plot keeps the view's exact size, so its drawing is not rescaled. A 600 by 300 view
    // under a heading of 77 gives a plot from y 77 to 376.
    return QRect(QPoint(0, HeadingHeight(view)), view.size());
}

bool ExportPng(TrendView& view, const ExportTitle& title, const QString& path) {
    const QRect plot = ExportPlotArea(view, title);
    // QRect::bottom() is the last row inside the plot, hence + 1: 376 gives a picture 377 high.
    const QSize size(view.width(), plot.bottom() + 1);
    // The image is made in device pixels and then told its ratio, so drawing stays in logical
    // pixels at the screen's sharpness: at ratio 2, 600 by 377 becomes 1200 by 754.
    QImage image(size * view.devicePixelRatio(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(view.devicePixelRatio());
    QPainter painter(&image);
    DrawExport(view, title, painter);
    painter.end();
    return image.save(path, "PNG");
}

bool ExportSvg(TrendView& view, const ExportTitle& title, const QString& path) {
    const QRect plot = ExportPlotArea(view, title);
    const QSize size(view.width(), plot.bottom() + 1);
    QSvgGenerator svg;
    // The file, size and texts must be set before the painter begins, as the generator does not
    // take them while painting.
    svg.setFileName(path);
    svg.setSize(size);
    // A view box equal to the size makes one drawing unit one logical pixel.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(ExportTitleLine(title));
    svg.setDescription(ExportSpanLine(view, title));
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    DrawExport(view, title, painter);
    return painter.end();
}

QString AskExportPath(QWidget* parent, bool svg) {
    // `svg` picks only the caption and the filter; the caller has to call the export that matches.
    return QFileDialog::getSaveFileName(
        parent, svg ? QStringLiteral("Export do SVG") : QStringLiteral("Export do PNG"), QString(),
        svg ? QStringLiteral("SVG (*.svg)") : QStringLiteral("PNG (*.png)"));
}

}  // namespace studio
