#pragma once
// The trend's statistics table: for each input shown, its minimum, maximum, mean, standard
// deviation and peak-to-peak over the span the view drew last, the input's name in its colour,
// in the module's decimals; a last line says how many gaps the span holds and how long they
// are, since the values come from the samples alone.
#include <QTableWidget>

#include "studio/SampleStore.h"

namespace studio {

class TrendView;

class TrendStatsTable : public QTableWidget {
    Q_OBJECT
  public:
    // Room for all six inputs without scrolling.
    explicit TrendStatsTable(QWidget* parent = nullptr);

    // The rows for what `view` drew last; `dark`: the names' colours for a dark background.
    void ShowStats(const TrendView& view, bool dark);

  private:
    void ShowRow(int row, int input, const QString& unit, const InputStats& stats, int decimals,
                 bool dark);
};

}  // namespace studio
