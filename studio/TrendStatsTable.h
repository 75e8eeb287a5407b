#pragma once
// The trend's statistics table: for each input shown, its minimum, maximum, mean, standard
// deviation and peak-to-peak over the span the view drew last, the input's name in its colour,
// in the module's decimals; a last line says how many gaps the span holds and how long they
// are, since the values come from the samples alone. With both markers set the values are
// those between the markers (both included), and a column gives each input's Δy = y(B) − y(A).
// The row of an input in alarm has the alarm look (studio/AlarmLook.h).
#include <QTableWidget>

#include "studio/SampleStore.h"
#include "studio/TrendMarkers.h"

namespace studio {

class TrendView;

class TrendStatsTable : public QTableWidget {
    Q_OBJECT
  public:
    // Room for all six inputs without scrolling.
    explicit TrendStatsTable(QWidget* parent = nullptr);

    // The rows for what `view` drew last; `dark`: the names' colours for a dark background.
    void ShowStats(const TrendView& view, bool dark);
    // The inputs in alarm (bit n: AINn), shown at the next ShowStats.
    void SetAlarmed(unsigned inputs) { alarmed_ = inputs; }
    unsigned Alarmed() const { return alarmed_; }
    static constexpr int kDeltaColumn = 6;

  private:
    void ShowRow(int row, int input, const QString& unit, const InputStats& stats, int decimals,
                 bool dark, const MarkerInput* between);

    unsigned alarmed_ = 0;
};

}  // namespace studio
