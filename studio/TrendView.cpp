#include "studio/TrendView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "report/PlotScale.h"
#include "studio/AlarmLook.h"
#include "studio/LocaleNumber.h"
#include "studio/TrendLimits.h"
#include "studio/TrendOverlay.h"

namespace studio {

namespace {

constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 10;
constexpr int kTimeAxisHeight = 22;
constexpr int kLaneHeight = 16;
constexpr int kLaneGap = 4;
constexpr int kRedrawMs = 40;
constexpr double kMinSpan = 0.05;

bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// One format along the whole axis: seconds while no time on it reaches a minute, else minutes
// and seconds (hours, minutes and seconds once one reaches an hour), with the decimals of its
// step.
QString TimeText(double seconds, double step, double reach) {
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    if (reach < 60) return QStringLiteral("%1 s").arg(LocaleNumber(seconds, 'f', decimals));
    const double scale = std::pow(10.0, decimals);
    const double whole = std::round(std::fabs(seconds) * scale) / scale;
    const auto h = static_cast<long long>(whole / 3600);
    const auto m = static_cast<long long>(whole / 60) % 60;
    const double s = whole - static_cast<double>(h * 3600 + m * 60);
    QString sText = LocaleNumber(s, 'f', decimals);
    if (s < 10) sText.prepend(QLatin1Char('0'));
    const QString sign = seconds < 0 && whole > 0 ? QStringLiteral("−") : QString();
    if (reach >= 3600)
        return QStringLiteral("%1%2:%3:%4")
            .arg(sign)
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(sText);
    return QStringLiteral("%1%2:%3").arg(sign).arg(m).arg(sText);
}

// Adds the points of one column to a line, or, where a gap lies before the column, draws
// the line so far and starts a new one: no line crosses a time without samples.
class BrokenLine {
  public:
    explicit BrokenLine(QPainter& painter) : painter_(painter) {}
    ~BrokenLine() { Break(); }
    BrokenLine(const BrokenLine&) = delete;
    BrokenLine& operator=(const BrokenLine&) = delete;
    QPolygonF& Points() { return line_; }
    void Break() {
        if (line_.isEmpty()) return;
        // A lone column still shows: a stroke a pixel wide.
        if (line_.size() == 1 || (line_.size() == 2 && line_[0].x() == line_[1].x()))
            line_ << line_.back() + QPointF(1, 0);
        painter_.drawPolyline(line_);
        line_.clear();
    }

  private:
    QPainter& painter_;
    QPolygonF line_;
};

}  // namespace

TrendView::TrendView(const SampleStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("TrendView"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    shown_.fill(true);
    // The units stay unknown (empty) until the module's configuration is read at the start.
    for (int input = 0; input < kTrendInputs; ++input) ranges_[input] = {-10, 10};
}

QColor TrendView::InputColour(int input, bool dark) {
    // Six hues apart, darker on a light background and lighter on a dark one.
    static const char* const light[kTrendInputs] = {"#1f5fbf", "#c0392b", "#1e8449",
                                                    "#8e44ad", "#b9770e", "#117a8b"};
    static const char* const darkColours[kTrendInputs] = {"#6fa8ff", "#ff7b6b", "#5fd38a",
                                                          "#d19bff", "#ffc04d", "#4fd6e8"};
    return QColor(QLatin1String(dark ? darkColours[input] : light[input]));
}

void TrendView::SetInputShown(int input, bool shown) {
    shown_[input] = shown;
    update();
}

void TrendView::SetUnits(const std::array<QString, kTrendInputs>& units,
                         const std::array<ValueRange, kTrendInputs>& ranges) {
    units_ = units;
    ranges_ = ranges;
    update();
}

std::vector<TrendView::ValueBand> TrendView::BandsShown() const {
    std::vector<ValueBand> bands;
    for (int input = 0; input < kTrendInputs; ++input) {
        if (!shown_[input]) continue;
        const auto band = std::find_if(bands.begin(), bands.end(),
                                       [&](const ValueBand& b) { return b.Unit == units_[input]; });
        if (band != bands.end()) {
            band->Inputs |= 1u << input;
        } else {
            bands.push_back({units_[input], 1u << input, {}, {}});
        }
    }
    return bands;
}

const TrendView::ValueBand* TrendView::DrawnBandOf(int input) const {
    for (const ValueBand& band : bands_)
        if ((band.Inputs >> input) & 1) return &band;
    return nullptr;
}

void TrendView::SetLanes(const std::vector<int>& lanes) {
    lanes_ = lanes;
    update();
}

void TrendView::SetAutoscale(bool autoscale) {
    autoscale_ = autoscale;
    update();
}

double TrendView::ViewEnd() const {
    if (following_) return store_.Empty() ? span_ : std::max(span_, store_.Time(store_.Size() - 1));
    return end_;
}

void TrendView::SetView(double end, double span) {
    following_ = false;
    span_ = std::max(kMinSpan, span);
    end_ = end;
    update();
}

void TrendView::SetFollowing(bool following) {
    if (!following) end_ = ViewEnd();
    following_ = following;
    update();
}

void TrendView::Zoom(double factor, double aroundTime) {
    const double end = ViewEnd();
    const double span = std::max(kMinSpan, span_ * factor);
    // The time under the point of zoom stays where it is.
    const double share = span_ > 0 ? (end - aroundTime) / span_ : 0;
    const double newEnd = aroundTime + share * span;
    span_ = span;
    if (following_ && factor < 1) {
        end_ = newEnd;
        following_ = false;
    } else if (!following_) {
        end_ = newEnd;
    }
    update();
}

void TrendView::Pan(double seconds) {
    end_ = ViewEnd() + seconds;
    following_ = false;
    update();
}

void TrendView::ShowAll() {
    following_ = false;
    if (store_.Empty()) return;
    const double first = store_.Time(0);
    const double last = store_.Time(store_.Size() - 1);
    span_ = std::max(kMinSpan, (last - first) * 1.02);
    end_ = first + span_;
    update();
}

void TrendView::SetCursorTime(double time) {
    if (store_.Empty()) return;
    hasCursor_ = true;
    // Inside a gap the cursor stays where it was put: there is no sample there to snap to.
    cursor_ = store_.InGap(time) ? time : store_.Time(store_.Nearest(time));
    update();
    emit CursorMoved();
}

bool TrendView::CursorInGap() const {
    return hasCursor_ && store_.InGap(cursor_);
}

QString TrendView::CursorReadout() const {
    if (!hasCursor_ || store_.Empty()) return {};
    double before = 0;
    double after = 0;
    if (store_.InGap(cursor_, &before, &after))
        return QStringLiteral("Kurzor: t = %1 s – mezera, žádný vzorek (od %2 s do %3 s)")
            .arg(LocaleNumber(cursor_, 'f', 3), LocaleNumber(before, 'f', 3),
                 LocaleNumber(after, 'f', 3));
    const Sample sample = CursorSample();
    QString text = QStringLiteral("Kurzor: t = %1 s").arg(LocaleNumber(sample.Time, 'f', 3));
    for (int input = 0; input < kTrendInputs; ++input) {
        if (!shown_[input]) continue;
        // A name stays with its value when the line wraps; the value with the module's
        // decimals.
        text += QStringLiteral("   AIN%1\u00a0%2\u00a0%3")
                    .arg(input)
                    .arg(LocaleNumber(static_cast<double>(sample.Ain[input]), 'f',
                                      sample.Decimals[input]))
                    .arg(units_[input]);
    }
    // A sample taken while no lane was shown has no digital word to tell.
    for (const int lane : lanes_)
        text += sample.DinRead
                    ? QStringLiteral("   DIN%1\u00a0%2").arg(lane).arg((sample.Din >> lane) & 1)
                    : QStringLiteral("   DIN%1\u00a0–").arg(lane);
    return text;
}

Sample TrendView::CursorSample() const {
    return store_.At(store_.Nearest(cursor_));
}

QRect TrendView::PlotRect(const QRect& bounds) const {
    return bounds.adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kTimeAxisHeight);
}

QRect TrendView::AnalogRect(const QRect& plot) const {
    const int lanes =
        static_cast<int>(lanes_.size()) * kLaneHeight + (lanes_.empty() ? 0 : kLaneGap * 2);
    QRect analog = plot;
    analog.setBottom(std::max(plot.top() + 40, plot.bottom() - lanes));
    return analog;
}

QRect TrendView::LaneRect(int lane, const QRect& plot) const {
    const QRect analog = AnalogRect(plot);
    const int top = analog.bottom() + kLaneGap * 2 + lane * kLaneHeight;
    return QRect(plot.left(), top, plot.width(), kLaneHeight - 3);
}

double TrendView::TimeAtX(int x, const QRect& plot) const {
    const double end = ViewEnd();
    return end - span_ + span_ * (x - plot.left()) / std::max(1, plot.width());
}

int TrendView::XAtTime(double time, const QRect& plot) const {
    const double from = ViewEnd() - span_;
    return plot.left() + static_cast<int>(std::floor((time - from) / span_ * plot.width()));
}

int TrendView::YAtValue(double value, const ValueBand& band) const {
    const double span = band.Range.High - band.Range.Low;
    const double share = span > 0 ? (value - band.Range.Low) / span : 0.5;
    return band.Rect.bottom() - static_cast<int>(std::lround(share * (band.Rect.height() - 1)));
}

ValueRange TrendView::ScaleRange(const Reduction& reduction, unsigned inputs) const {
    bool any = false;
    ValueRange range{0, 0};
    const auto add = [&](double low, double high) {
        range.Low = any ? std::min(range.Low, low) : low;
        range.High = any ? std::max(range.High, high) : high;
        any = true;
    };
    for (int input = 0; input < kTrendInputs; ++input) {
        if (((inputs >> input) & 1) == 0) continue;
        if (!autoscale_) {
            add(ranges_[input].Low, ranges_[input].High);
            continue;
        }
        for (const InputColumn& column : reduction.Inputs[input])
            if (column.Count > 0) add(column.Min, column.Max);
    }
    if (!any) return {-1, 1};
    if (!autoscale_) return range;
    // A flat line sits in the middle of a small band; otherwise a margin of a twentieth.
    const double span = range.High - range.Low;
    const double margin = span > 0 ? span / 20 : std::max(0.01, std::fabs(range.High) / 20);
    return {range.Low - margin, range.High + margin};
}

void TrendView::DrawBand(QPainter& painter, const QRect& bounds, const ValueBand& band, bool dark) {
    const QPalette& pal = palette();
    const QColor text = pal.color(QPalette::Text);
    QColor grid = pal.color(QPalette::Mid);
    grid.setAlpha(dark ? 110 : 90);
    const QFontMetrics metrics(font());
    const QRect& rect = band.Rect;
    // Fewer values on a lower band, so that their labels never touch.
    const int ticks = std::clamp(rect.height() / (2 * metrics.height()), 2, 6);
    const double valueStep = report::RoundStep(band.Range.High - band.Range.Low, ticks);
    for (double v = std::ceil(band.Range.Low / valueStep) * valueStep; v <= band.Range.High;
         v += valueStep) {
        const int y = YAtValue(v, band);
        painter.setPen(QPen(grid, 1, Qt::DotLine));
        painter.drawLine(rect.left(), y, rect.right(), y);
        painter.setPen(text);
        const double shown = std::fabs(v) < valueStep / 1000 ? 0 : v;
        painter.drawText(QRect(bounds.left(), y - 8, kLeftMargin - 6, 16),
                         Qt::AlignRight | Qt::AlignVCenter, LocaleNumber(shown, 'g', 6));
    }
    painter.setPen(QPen(pal.color(QPalette::Mid), 1));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    // What the band's values are in, in its corner over its grid.
    if (!band.Unit.isEmpty()) {
        const QString unit = QStringLiteral("[%1]").arg(band.Unit);
        const QRect corner(rect.left() + 1, rect.top() + 1, metrics.horizontalAdvance(unit) + 8,
                           metrics.height() + 2);
        painter.fillRect(corner, pal.color(QPalette::Base));
        painter.setPen(text);
        painter.drawText(corner, Qt::AlignCenter, unit);
    }

    if (limits_ != nullptr) DrawLimits(painter, *this, band, *limits_, dark);

    // Each input: one vertical stroke per column from its minimum to its maximum, joined to
    // the next column, so that a single-sample spike is a stroke of its own; never joined
    // across a gap.
    painter.save();
    painter.setClipRect(rect);
    const QRect plot = PlotRect(bounds);
    for (int input = 0; input < kTrendInputs; ++input) {
        if (((band.Inputs >> input) & 1) == 0) continue;
        // A cosmetic pen of whole pixels: a wide pen's stroker would cost many times the
        // drawing of the same points.
        QPen pen(InputColour(input, dark), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        BrokenLine line(painter);
        line.Points().reserve(static_cast<int>(2 * reduction_.Gaps.size()));
        const std::vector<InputColumn>& columns = reduction_.Inputs[input];
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].Count == 0) continue;
            if (reduction_.Gaps[c] & kGapBefore) line.Break();
            const double x = plot.left() + static_cast<double>(c) + 0.5;
            line.Points() << QPointF(x, YAtValue(columns[c].Max, band))
                          << QPointF(x, YAtValue(columns[c].Min, band));
        }
    }
    painter.restore();
}

void TrendView::Draw(QPainter& painter, const QRect& bounds) {
    const QPalette& pal = palette();
    const bool dark = IsDark(pal);
    painter.fillRect(bounds, pal.color(QPalette::Base));
    const QRect plot = PlotRect(bounds);
    const QRect analog = AnalogRect(plot);
    const double end = ViewEnd();
    const double from = end - span_;

    reduction_ = store_.Reduce(from, end, std::max(1, plot.width()));
    // The bands share the analog area, one under the other, a line of text apart so that the
    // value labels at the edges of two bands never touch.
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int gap = metrics.height();
    bands_ = BandsShown();
    const int count = std::max<int>(1, static_cast<int>(bands_.size()));
    const int height = (analog.height() - gap * (count - 1)) / count;
    for (int k = 0; k < static_cast<int>(bands_.size()); ++k) {
        ValueBand& band = bands_[static_cast<std::size_t>(k)];
        const int top = analog.top() + k * (height + gap);
        const int bottom = k + 1 == count ? analog.bottom() : top + height - 1;
        band.Rect = QRect(QPoint(analog.left(), top), QPoint(analog.right(), bottom));
        band.Range = ScaleRange(reduction_, band.Inputs);
    }

    const QColor text = pal.color(QPalette::Text);
    QColor grid = pal.color(QPalette::Mid);
    grid.setAlpha(dark ? 110 : 90);
    const double timeStep = report::RoundStep(span_, std::max(2, plot.width() / 110));
    const double reach = std::max(std::fabs(from), std::fabs(end));
    axisLabels_.clear();
    for (double t = std::ceil(from / timeStep) * timeStep; t <= end; t += timeStep) {
        const int x = XAtTime(t, plot);
        painter.setPen(QPen(grid, 1, Qt::DotLine));
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(text);
        // A label stays inside the widget at either end of the axis.
        const QString label = TimeText(t, timeStep, reach);
        axisLabels_ << label;
        const int half = metrics.horizontalAdvance(label) / 2 + 2;
        const int centre = std::clamp(x, bounds.left() + half, bounds.right() - half);
        painter.drawText(QRect(centre - half, plot.bottom() + 3, 2 * half, kTimeAxisHeight - 3),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    if (bands_.empty()) {
        painter.setPen(QPen(pal.color(QPalette::Mid), 1));
        painter.drawRect(analog.adjusted(0, 0, -1, -1));
    }
    for (const ValueBand& band : bands_) DrawBand(painter, bounds, band, dark);

    // The digital lanes: high, low, or a full stroke where a column saw both.
    for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
        const QRect rect = LaneRect(static_cast<int>(lane), plot);
        const uint32_t bit = 1u << lanes_[lane];
        painter.setPen(text);
        const QRect name(bounds.left(), rect.top() - 2, kLeftMargin - 6, rect.height() + 4);
        if ((alarmedLanes_ & bit) != 0) {
            const AlarmColours look = AlarmLook(dark);
            painter.fillRect(name.adjusted(2, 1, 4, -1), look.Background);
            painter.setPen(look.Text);
        }
        painter.drawText(name, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("DIN%1").arg(lanes_[lane]));
        QPen lanePen(InputColour(static_cast<int>(lane) % kTrendInputs, dark), 1);
        lanePen.setCosmetic(true);
        painter.setPen(lanePen);
        // Where samples did not read the word, or across a gap, the lane breaks off rather
        // than bridge it. Between columns a level holds until the next sample: a step, not
        // a slope.
        BrokenLine line(painter);
        for (std::size_t c = 0; c < reduction_.Lanes.size(); ++c) {
            const LaneColumn& column = reduction_.Lanes[c];
            if (column.Count == 0) {
                const bool unread = reduction_.Inputs[0][c].Count != 0;
                if (unread) line.Break();
                continue;
            }
            if (reduction_.Gaps[c] & kGapBefore) line.Break();
            QPolygonF& points = line.Points();
            const double x = plot.left() + static_cast<double>(c) + 0.5;
            const bool one = (column.Ones & bit) != 0;
            const bool zero = (column.Zeros & bit) != 0;
            const double level = one ? rect.top() : rect.bottom();
            if (!points.isEmpty()) points << QPointF(x, points.back().y());
            if (one && zero) {
                points << QPointF(x, rect.bottom()) << QPointF(x, rect.top());
            } else {
                points << QPointF(x, level);
            }
        }
    }

    // The cursor.
    if (hasCursor_ && cursor_ >= from && cursor_ <= end) {
        const int x = XAtTime(cursor_, plot);
        painter.setPen(QPen(text, 1, Qt::DashLine));
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    DrawMarkers(painter, *this, plot, dark);
    if (store_.Empty()) {
        painter.setPen(text);
        painter.drawText(analog, Qt::AlignCenter, QStringLiteral("Žádné vzorky"));
    }
}

void TrendView::SetMarkers(const TrendMarkers& markers) {
    markers_ = markers;
    update();
    emit MarkersMoved();
}

void TrendView::SetMarker(bool b, double time) {
    // On a sample, as the cursor: its values are then the sample's own.
    if (!store_.Empty() && !store_.InGap(time)) time = store_.Time(store_.Nearest(time));
    (b ? markers_.B : markers_.A) = time;
    update();
    emit MarkersMoved();
}

void TrendView::SamplesAdded() {
    if (redrawPending_) return;
    redrawPending_ = true;
    QTimer::singleShot(kRedrawMs, this, [this] {
        redrawPending_ = false;
        update();
    });
}

void TrendView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter, rect());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    emit Redrawn();
}

void TrendView::wheelEvent(QWheelEvent* event) {
    const QRect plot = PlotRect(rect());
    const double at = TimeAtX(static_cast<int>(event->position().x()), plot);
    Zoom(event->angleDelta().y() > 0 ? 0.8 : 1.25, at);
    event->accept();
}

void TrendView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int x = static_cast<int>(event->position().x());
    const QRect plot = PlotRect(rect());
    // Ctrl+click sets marker A, Shift+click marker B; a press on a marker's line drags it.
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (keys & (Qt::ControlModifier | Qt::ShiftModifier)) {
        SetMarker((keys & Qt::ShiftModifier) != 0, TimeAtX(x, plot));
        return;
    }
    const double end = ViewEnd();
    for (const auto& [letter, time] : {std::pair{'B', markers_.B}, std::pair{'A', markers_.A}}) {
        if (time && *time >= end - span_ && *time <= end &&
            std::abs(XAtTime(*time, plot) - x) <= 3) {
            draggedMarker_ = letter;
            return;
        }
    }
    dragging_ = true;
    dragX_ = x;
    SetCursorTime(TimeAtX(dragX_, plot));
}

void TrendView::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    const QRect plot = PlotRect(rect());
    if (draggedMarker_ != 0) {
        SetMarker(draggedMarker_ == 'B', TimeAtX(x, plot));
        return;
    }
    if (!dragging_) return;
    Pan(-(x - dragX_) * span_ / std::max(1, plot.width()));
    dragX_ = x;
}

void TrendView::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    draggedMarker_ = 0;
}

void TrendView::keyPressEvent(QKeyEvent* event) {
    const QRect plot = PlotRect(rect());
    const double pixel = span_ / std::max(1, plot.width());
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            Zoom(0.8, hasCursor_ ? cursor_ : ViewEnd() - span_ / 2);
            break;
        case Qt::Key_Minus:
            Zoom(1.25, hasCursor_ ? cursor_ : ViewEnd() - span_ / 2);
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const double sign = event->key() == Qt::Key_Left ? -1 : 1;
            // Ctrl moves the cursor a pixel column, the arrows alone the view a tenth.
            if (control) {
                double target = (hasCursor_ ? cursor_ : ViewEnd() - span_ / 2) + sign * pixel;
                // Samples further apart than a column: the pixel would snap back to the
                // sample the cursor stands on, so the key goes on to the next one.
                if (hasCursor_ && !store_.Empty() && !store_.InGap(target) &&
                    store_.Nearest(target) == store_.Nearest(cursor_)) {
                    const std::size_t at = store_.Nearest(cursor_);
                    if (sign > 0 && at + 1 < store_.Size()) target = store_.Time(at + 1);
                    if (sign < 0 && at > 0) target = store_.Time(at - 1);
                }
                SetCursorTime(target);
            } else {
                Pan(sign * span_ / 10);
            }
            break;
        }
        case Qt::Key_Home:
            ShowAll();
            break;
        case Qt::Key_End:
            SetFollowing(true);
            break;
        case Qt::Key_A:
        case Qt::Key_B:
            if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return QWidget::keyPressEvent(event);
            // At the cursor, or without one in the middle of the view.
            SetMarker(event->key() == Qt::Key_B, hasCursor_ ? cursor_ : ViewEnd() - span_ / 2);
            break;
        case Qt::Key_Delete:
            ClearMarkers();
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace studio
