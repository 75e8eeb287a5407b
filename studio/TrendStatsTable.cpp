/*
 * Fills the statistics grid in place. ShowStats picks the source, the span between the markers or
 * the view's last reduction, packs the shown inputs into rows from 0 and passes each to ShowRow,
 * then adds the gap note and trims the row count. Cells outlive a call and may next serve another
 * input, so ShowRow sets text, font and colours afresh each time. Alarm bits must be set before
 * ShowStats to appear in that pass.
 */
#include "studio/TrendStatsTable.h"

#include <QHeaderView>
#include <algorithm>
#include <cmath>

#include "studio/AlarmLook.h"
#include "studio/LocaleNumber.h"
#include "studio/SampleStore.h"
#include "studio/TrendView.h"

namespace studio {

namespace {

// In the order of the cells in ShowRow; the Δy header must stay at kDeltaColumn, and the count
// must match kStatsColumns.
const char* const kStatsHeaders[] = {"Vstup",        "Minimum",       "Maximum", "Průměr",
                                     "Sm. odchylka", "Špička-špička", "Δy (B−A)"};
constexpr int kStatsColumns = 7;

// The minimum, maximum and peak-to-peak are the module's values: its decimals; the mean and
// the deviation one more, the digit that averaging earns.
QString Number(double value, int decimals) {
    // A negative number of decimals counts as 0.
    return LocaleNumber(value, 'f', std::max(0, decimals));
}

// "1 mezera", "2 mezery", "5 mezer".
QString Gaps(std::size_t count) {
    // Zero would take the form for 2 to 4, but ShowStats asks only when there is a gap.
    const char* word = count == 1 ? "mezera" : count <= 4 ? "mezery" : "mezer";
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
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
    // Six inputs and the line that tells of gaps in the span.
    setFixedHeight(horizontalHeader()->sizeHint().height() +
                   (kTrendInputs + 1) * verticalHeader()->defaultSectionSize() + 2 * frameWidth());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden until ShowStats finds both markers set.
    setColumnHidden(kDeltaColumn, true);
}

void TrendStatsTable::ShowStats(const TrendView& view, bool dark) {
    const Reduction& reduction = view.LastReduction();
    // Between the markers when both are set, else over the span drawn.
    const TrendMarkers& markers = view.Markers();
    // Both() also guards the dereferences of A and B below.
    const bool between = markers.Both();
    MarkerSpan span;
    if (between) span = Between(view.Store(), *markers.A, *markers.B);
    setColumnHidden(kDeltaColumn, !between);
    // The last call's note may span a row that now belongs to an input; left merged, it would hide
    // that input's values.
    clearSpans();
    int row = 0;
    for (int input = 0; input < kTrendInputs; ++input) {
        if (!view.InputShown(input) || reduction.Inputs[input].empty()) continue;
        // Only grows here, so existing cells are reused; surplus rows go at the end.
        if (rowCount() <= row) setRowCount(row + 1);
        if (between) {
            ShowRow(row++, input, view.Unit(input), span.Inputs[input].Stats,
                    span.Inputs[input].Decimals, dark, &span.Inputs[input]);
        } else {
            ShowRow(row++, input, view.Unit(input), SampleStore::Stats(reduction, input),
                    reduction.Decimals[input], dark, nullptr);
        }
    }
    const std::size_t gapCount = between ? span.GapCount : reduction.GapCount;
    const double gapSeconds = between ? span.GapSeconds : reduction.GapSeconds;
    if (gapCount > 0 && !reduction.Inputs[0].empty()) {
        // The values above come from the samples alone; the span's gaps are said beside them.
        setRowCount(row + 1);
        // This row may have held an input before. takeItem hands over ownership, so the old cells
        // are deleted here, and their bold or alarm look does not pass to the note.
        for (int column = 0; column < kStatsColumns; ++column) delete takeItem(row, column);
        auto* note = new QTableWidgetItem(
            QStringLiteral("V úseku %1 bez vzorků, celkem %2 s; hodnoty jen ze vzorků")
                .arg(Gaps(gapCount), LocaleNumber(gapSeconds, 'f', 1)));
        setItem(row, 0, note);
        setSpan(row, 0, 1, kStatsColumns);
        ++row;
    }
    // Drops rows left from a fuller table: after six inputs, three inputs and a note leave row at
    // 4, so rows 4 and 5 go.
    setRowCount(row);
}

void TrendStatsTable::ShowRow(int row, int input, const QString& unit, const InputStats& stats,
                              int decimals, bool dark, const MarkerInput* between) {
    const QString name = unit.isEmpty() ? QStringLiteral("AIN%1").arg(input)
                                        : QStringLiteral("AIN%1 [%2]").arg(input).arg(unit);
    // A span of a gap alone has no sample to tell of.
    const QString none = QStringLiteral("žádný vzorek");
    // With decimals 2, minimum, maximum, peak-to-peak and Δy show two places, mean and deviation
    // three. Without samples the text stands under Minimum alone and the other statistics stay
    // blank.
    const QString cells[kStatsColumns] = {
        name, stats.Count ? Number(stats.Min, decimals) : none,
        stats.Count ? Number(stats.Max, decimals) : QString(),
        stats.Count ? Number(stats.Mean, decimals + 1) : QString(),
        stats.Count ? Number(stats.StdDev, decimals + 1) : QString(),
        stats.Count ? Number(stats.PeakToPeak(), decimals) : QString(),
        // Δy needs a value at both markers; "–" where one stands off the samples.
        between == nullptr      ? QString()
        : between->DeltaKnown() ? Number(between->Delta(), decimals)
                                : QStringLiteral("–")};
    // Bit n is AINn: a mask of 5 marks AIN0 and AIN2.
    const bool alarmed = ((alarmed_ >> input) & 1) != 0;
    const AlarmColours look = AlarmLook(dark);
    for (int column = 0; column < kStatsColumns; ++column) {
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr) {
            cell = new QTableWidgetItem;
            setItem(row, column, cell);
        }
        cell->setText(cells[column]);
        QFont font = cell->font();
        font.setBold(alarmed);
        cell->setFont(font);
        if (alarmed) {
            cell->setBackground(look.Background);
            cell->setForeground(look.Text);
        } else {
            // Empty variants remove colours left by an earlier alarm, so the cell falls back to
            // the table's palette.
            cell->setData(Qt::BackgroundRole, QVariant());
            cell->setData(Qt::ForegroundRole, QVariant());
            // Must follow the reset above, which would wipe the input's colour.
            if (column == 0) cell->setForeground(TrendView::InputColour(input, dark));
        }
    }
}

}  // namespace studio
