#pragma once
// The trend's plot: the analog inputs against time, each in its colour, drawn from one
// minimum and maximum per pixel column so that no peak is ever hidden, in a band of its unit
// (inputs in volts, milliamperes and per cent each get a band with a value scale of its own),
// the chosen digital inputs as logic lanes below, a time axis and a cursor. Wheel and drag zoom and
// pan; so do the keys (+, -, arrows, Home for everything, End to follow the newest samples).
// Two markers, A and B, are set by Ctrl+click and Shift+click or by the keys A and B at the
// cursor, dragged, and taken away by Delete; each input's limits are drawn as a band
// (studio/TrendOverlay).
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <vector>

#include "studio/InputRange.h"
#include "studio/SampleStore.h"
#include "studio/TrendMarkers.h"

class QPainter;

namespace studio {

struct TrendLimits;

class TrendView : public QWidget {
    Q_OBJECT
  public:
    explicit TrendView(const SampleStore& store, QWidget* parent = nullptr);

    static QColor InputColour(int input, bool dark);

    void SetInputShown(int input, bool shown);
    bool InputShown(int input) const { return shown_[input]; }
    void SetUnits(const std::array<QString, kTrendInputs>& units,
                  const std::array<ValueRange, kTrendInputs>& ranges);
    const QString& Unit(int input) const { return units_[input]; }
    // The value bands of the inputs shown: one a unit, in the order of the inputs, each with
    // the inputs drawn in it (bit n: AINn); none when no input is shown.
    struct ValueBand {
        QString Unit;  // empty until the module's configuration is read
        unsigned Inputs = 0;
        QRect Rect;
        ValueRange Range;
    };
    std::vector<ValueBand> BandsShown() const;
    void SetLanes(const std::vector<int>& lanes);
    const std::vector<int>& Lanes() const { return lanes_; }
    void SetAutoscale(bool autoscale);
    bool Autoscale() const { return autoscale_; }

    // The visible span: `span` seconds ending at `end`; following, the end is the newest
    // sample's time.
    void SetView(double end, double span);
    void SetFollowing(bool following);
    bool Following() const { return following_; }
    double ViewEnd() const;
    double ViewSpan() const { return span_; }
    void Zoom(double factor, double aroundTime);
    void Pan(double seconds);
    void ShowAll();

    // The cursor at `time` (it snaps to the nearest sample, unless `time` lies in a gap).
    void SetCursorTime(double time);
    // The cursor stands in a gap, where no sample is.
    bool CursorInGap() const;
    // What the cursor reads: its time and the values of the inputs and lanes shown, or at a
    // gap that there is no sample and between which samples the gap lies; empty without a
    // cursor.
    QString CursorReadout() const;
    bool HasCursor() const { return hasCursor_; }
    // No cursor (the samples it read are gone).
    void ClearCursor() {
        hasCursor_ = false;
        update();
        emit CursorMoved();
    }
    double CursorTime() const { return cursor_; }
    // The sample the cursor stands on (store not empty, cursor set).
    Sample CursorSample() const;

    // The plot's area in the widget and the time and value at its pixels.
    QRect PlotRect(const QRect& bounds) const;
    double TimeAtX(int x, const QRect& plot) const;
    int XAtTime(double time, const QRect& plot) const;
    int YAtValue(double value, const ValueBand& band) const;
    QRect AnalogRect(const QRect& plot) const;
    QRect LaneRect(int lane, const QRect& plot) const;

    // What the last drawing reduced, and the band it drew AINn in (nullptr: not shown).
    const Reduction& LastReduction() const { return reduction_; }
    // The time axis's labels of the last drawing, left to right.
    const QStringList& AxisLabels() const { return axisLabels_; }
    const ValueBand* DrawnBandOf(int input) const;
    // Draws the plot into `bounds` of any painter: the widget, an image, an SVG.
    void Draw(QPainter& painter, const QRect& bounds);

    // New samples arrived: redrawn soon (at most every few tens of milliseconds).
    void SamplesAdded();

    const SampleStore& Store() const { return store_; }
    // The markers; a marker set on the samples snaps to the nearest one, as the cursor does.
    const TrendMarkers& Markers() const { return markers_; }
    void SetMarkers(const TrendMarkers& markers);
    void SetMarker(bool b, double time);
    void ClearMarkers() { SetMarkers(TrendMarkers()); }
    // The limits drawn as bands (nullptr: none); the digital lanes whose name is shown in
    // the alarm look (bit n: DINn).
    void SetLimits(const TrendLimits* limits) {
        limits_ = limits;
        update();
    }
    void SetAlarmedLanes(uint32_t lanes) {
        if (lanes == alarmedLanes_) return;
        alarmedLanes_ = lanes;
        update();
    }
    uint32_t AlarmedLanes() const { return alarmedLanes_; }

  signals:
    void CursorMoved();
    void MarkersMoved();
    void Redrawn();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ValueRange ScaleRange(const Reduction& reduction, unsigned inputs) const;
    void DrawBand(QPainter& painter, const QRect& bounds, const ValueBand& band, bool dark);

    const SampleStore& store_;
    std::array<bool, kTrendInputs> shown_{};
    std::array<QString, kTrendInputs> units_;
    std::array<ValueRange, kTrendInputs> ranges_{};
    std::vector<int> lanes_;
    bool autoscale_ = true;
    bool following_ = true;
    double end_ = 0;
    double span_ = 60;
    bool hasCursor_ = false;
    double cursor_ = 0;
    bool dragging_ = false;
    int dragX_ = 0;
    bool redrawPending_ = false;
    Reduction reduction_;
    std::vector<ValueBand> bands_;
    QStringList axisLabels_;
    TrendMarkers markers_;
    const TrendLimits* limits_ = nullptr;
    uint32_t alarmedLanes_ = 0;
    int draggedMarker_ = 0;  // 'A' or 'B' while a marker is dragged
};

}  // namespace studio
