#pragma once
// The trend's limits and watches, as the user sets them: for each analog input a lower and an
// upper limit in its unit (empty: none; typed with the user's decimal separator), for each
// digital input the change watched. "Použít" takes them when every limit is a number and no
// lower limit lies above its upper one; otherwise it says which field is wrong and stays.
#include <QDialog>
#include <array>

#include "studio/TrendLimits.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace studio {

class TrendLimitsDialog : public QDialog {
    Q_OBJECT
  public:
    // `units`: each analog input's unit ("V", "mA", "%"; empty while unknown).
    TrendLimitsDialog(const TrendLimits& limits, const std::array<QString, kTrendInputs>& units,
                      QWidget* parent = nullptr);

    // The limits typed; false with `error` when a field holds no number or a lower limit lies
    // above its upper one.
    bool Chosen(TrendLimits& limits, QString& error) const;

    std::array<QLineEdit*, kTrendInputs> LowEdits{};
    std::array<QLineEdit*, kTrendInputs> HighEdits{};
    std::array<QComboBox*, kTrendLanes> WatchCombos{};
    QLabel* Problem = nullptr;

  private:
    void Accept();
};

}  // namespace studio
