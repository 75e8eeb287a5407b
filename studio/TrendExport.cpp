#include "studio/TrendExport.h"

#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "link/AinCsv.h"
#include "platform/LocalTime.h"
#include "studio/SamplingJob.h"
#include "studio/TrendView.h"

namespace studio {

std::string TrendCsvRow(const TrendReading& reading) {
    const std::string time = platform::IsoTimeText(reading.Moment);
    if (reading.Gap) return time + std::string(rqlink::kAinInputCount, ',');
    return time + rqlink::AinCsvValues(reading.Ain);
}

bool ExportPng(TrendView& view, const QString& path) {
    QImage image(view.size() * view.devicePixelRatio(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(view.devicePixelRatio());
    QPainter painter(&image);
    view.Draw(painter, QRect(QPoint(0, 0), view.size()));
    painter.end();
    return image.save(path, "PNG");
}

bool ExportSvg(TrendView& view, const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(view.size());
    svg.setViewBox(QRect(QPoint(0, 0), view.size()));
    svg.setTitle(QStringLiteral("RQ-270 trend"));
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    view.Draw(painter, QRect(QPoint(0, 0), view.size()));
    return painter.end();
}

}  // namespace studio
