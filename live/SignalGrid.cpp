/*
 * Lays out named one-bit values and updates them from four bytes. The constructor stores each
 * value label in values_ under its signal number, and ShowBytes finds it again by the same
 * formula, column * kRows + row, so the two must change together.
 */
#include "live/SignalGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "link/Txxx417.h"
#include "live/ValueColumn.h"

namespace {
constexpr int kColumns = SignalGrid::kSignals / SignalGrid::kRows;
constexpr int kFirstValueLabel = 33;
}  // namespace

SignalGrid::SignalGrid(const std::array<QString, kSignals>& names, QWidget* parent)
    : QWidget(parent) {
    const int valueWidth = fontMetrics().horizontalAdvance(QLatin1Char('0')) * 3;
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);
    for (int c = 0; c < kColumns; ++c) {
        QFrame* panel = MakeValuePanel(c + 1, this);
        QVBoxLayout* nameColumn = MakeNameColumn(panel);
        for (int r = 0; r < kRows; ++r) {
            // Row 3 of column 2 is signal 2 * 8 + 3 = 19, with its name in Label20 and its value
            // in Label52.
            const int i = c * kRows + r;
            nameColumn->addWidget(MakeLineLabel(names[static_cast<size_t>(i)], i + 1, this));
            QLabel* value = MakeLineLabel(QStringLiteral("0"), kFirstValueLabel + i, panel);
            value->setAlignment(Qt::AlignCenter);
            // A fixed size keeps a new value from making the window lay itself out again.
            value->setFixedWidth(valueWidth);
            panel->layout()->addWidget(value);
            values_[static_cast<size_t>(i)] = value;
        }
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addLayout(nameColumn);
        // Top alignment keeps the panel at its own height; stretched, its lines could drift away
        // from the names.
        pair->addWidget(panel, 0, Qt::AlignTop);
        columns->addLayout(pair);
    }
}

void SignalGrid::ShowBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    // Each caption becomes a QString once, not once per label and tick; a label given the
    // text it already shows does nothing.
    static const QString kOne = QString::fromLatin1(BitText(1, 0));
    static const QString kZero = QString::fromLatin1(BitText(0, 0));
    const std::array<uint8_t, 4> bytes = {b1, b2, b3, b4};
    // With b2 = 0x04, n = 1 and k = 2 lead to signal 8 + 2 = 10.
    for (int n = 0; n < kColumns; ++n) {
        for (int k = 0; k < kRows; ++k) {
            const char* text = BitText(bytes[static_cast<size_t>(n)], static_cast<uint8_t>(k));
            // Compared by content, not by pointer; whatever differs from the set-bit text shows as
            // kZero.
            values_[static_cast<size_t>(n * kRows + k)]->setText(
                kOne == QLatin1String(text) ? kOne : kZero);
        }
    }
}
