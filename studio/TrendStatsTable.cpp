#include "studio/TrendStatsTable.h"

#include <QHeaderView>
#include <cmath>

#include "studio/LocaleNumber.h"
#include "studio/SampleStore.h"
#include "studio/TrendView.h"

namespace studio {

namespace {

const char* const kStatsHeaders[] = {"Vstup",  "Minimum",      "Maximum",
                                     "Průměr", "Sm. odchylka", "Špička-špička"};
constexpr int kStatsColumns = 6;

QString Number(double value) {
    return LocaleNumber(value, 'f', std::fabs(value) >= 100 ? 2 : 4);
}

}  // namespace

TrendStatsTable::TrendStatsTable(QWidget* parent) : QTableWidget(0, kStatsColumns, parent) {
    setObjectName(QStringLiteral("Stats"));
    QStringList headers;
    for (const char* header : kStatsHeaders) headers << QString::fromUtf8(header);
    setHorizontalHeaderLabels(headers);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setFixedHeight(horizontalHeader()->sizeHint().height() +
                   kTrendInputs * verticalHeader()->defaultSectionSize() + 2 * frameWidth());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TrendStatsTable::ShowStats(const TrendView& view, bool dark) {
    const Reduction& reduction = view.LastReduction();
    int row = 0;
    for (int input = 0; input < kTrendInputs; ++input) {
        if (!view.InputShown(input) || reduction.Inputs[input].empty()) continue;
        if (rowCount() <= row) setRowCount(row + 1);
        ShowRow(row++, input, view.Unit(input), SampleStore::Stats(reduction, input), dark);
    }
    setRowCount(row);
}

void TrendStatsTable::ShowRow(int row, int input, const QString& unit, const InputStats& stats,
                              bool dark) {
    const QString name = unit.isEmpty() ? QStringLiteral("AIN%1").arg(input)
                                        : QStringLiteral("AIN%1 [%2]").arg(input).arg(unit);
    const QString cells[kStatsColumns] = {name,
                                          stats.Count ? Number(stats.Min) : QString(),
                                          stats.Count ? Number(stats.Max) : QString(),
                                          stats.Count ? Number(stats.Mean) : QString(),
                                          stats.Count ? Number(stats.StdDev) : QString(),
                                          stats.Count ? Number(stats.PeakToPeak()) : QString()};
    for (int column = 0; column < kStatsColumns; ++column) {
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr) {
            cell = new QTableWidgetItem;
            setItem(row, column, cell);
        }
        cell->setText(cells[column]);
        if (column == 0) cell->setForeground(TrendView::InputColour(input, dark));
    }
}

}  // namespace studio
