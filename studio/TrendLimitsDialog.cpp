/*
 * Builds the form for the limits and watches and turns what was typed back into a TrendLimits. The
 * constructor fills the fields from the limits passed in. Ok runs Accept, which has Chosen read
 * the fields and then either closes the dialog or shows the first error in Problem. Nothing is
 * written to the caller's limits on the way: after an accepted exec the caller calls Chosen itself
 * to get the result.
 */
#include "studio/TrendLimitsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "studio/LocaleNumber.h"

namespace studio {

namespace {

// An absent limit becomes an empty field, which ReadLimit reads back as absent.
QString Shown(const std::optional<double>& limit) {
    return limit ? LocaleNumber(*limit, 'g', 10) : QString();
}

// Empty: no limit; a number with the user's separator (or a point); false for anything else.
bool ReadLimit(const QString& text, std::optional<double>& limit) {
    const QString typed = text.trimmed();
    // Cleared first, so empty text and invalid text both leave no limit behind.
    limit.reset();
    if (typed.isEmpty()) return true;
    bool ok = false;
    // The user's locale is tried first, then the C locale. With a decimal comma, "12,6" is read
    // here, while "12.6" fails here and is read by the next line. Text that both could read takes
    // the meaning of the user's locale.
    double value = QLocale().toDouble(typed, &ok);
    if (!ok) value = QLocale::c().toDouble(typed, &ok);
    if (!ok || !std::isfinite(value)) return false;
    limit = value;
    return true;
}

}  // namespace

TrendLimitsDialog::TrendLimitsDialog(const TrendLimits& limits,
                                     const std::array<QString, kTrendInputs>& units,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TrendLimitsDialog"));
    setWindowTitle(QStringLiteral("Meze a hlídané změny"));

    auto* analog = new QGroupBox(QStringLiteral("&Meze analogových vstupů"), this);
    auto* analogGrid = new QGridLayout(analog);
    analogGrid->addWidget(new QLabel(QStringLiteral("Dolní mez"), analog), 0, 1);
    analogGrid->addWidget(new QLabel(QStringLiteral("Horní mez"), analog), 0, 2);
    for (int input = 0; input < kTrendInputs; ++input) {
        const QString name = units[input].isEmpty()
                                 ? QStringLiteral("AIN%1").arg(input)
                                 : QStringLiteral("AIN%1 [%2]").arg(input).arg(units[input]);
        analogGrid->addWidget(new QLabel(name, analog), input + 1, 0);
        LowEdits[input] = new QLineEdit(Shown(limits.Ain[input].Low), analog);
        LowEdits[input]->setObjectName(QStringLiteral("Low%1").arg(input));
        LowEdits[input]->setPlaceholderText(QStringLiteral("bez meze"));
        LowEdits[input]->setAccessibleName(QStringLiteral("%1 dolní mez").arg(name));
        HighEdits[input] = new QLineEdit(Shown(limits.Ain[input].High), analog);
        HighEdits[input]->setObjectName(QStringLiteral("High%1").arg(input));
        HighEdits[input]->setPlaceholderText(QStringLiteral("bez meze"));
        HighEdits[input]->setAccessibleName(QStringLiteral("%1 horní mez").arg(name));
        analogGrid->addWidget(LowEdits[input], input + 1, 1);
        analogGrid->addWidget(HighEdits[input], input + 1, 2);
    }

    auto* digital = new QGroupBox(QStringLiteral("&Hlídané změny digitálních vstupů"), this);
    auto* digitalGrid = new QGridLayout(digital);
    constexpr int kRows = 8;
    for (int lane = 0; lane < kTrendLanes; ++lane) {
        auto* combo = new QComboBox(digital);
        combo->setObjectName(QStringLiteral("Watch%1").arg(lane));
        // The items stand in the order of DinWatch (None 0, Rise 1, Fall 2, Any 3). The index is
        // set from the enum below and cast back to it in Chosen, so a change to either order must
        // be made in both.
        combo->addItems({QStringLiteral("nehlídat"), QStringLiteral("0→1"), QStringLiteral("1→0"),
                         QStringLiteral("každá změna")});
        combo->setCurrentIndex(static_cast<int>(limits.Din[lane]));
        combo->setAccessibleName(QStringLiteral("DIN%1").arg(lane));
        WatchCombos[lane] = combo;
        // Column by column, DIN0-DIN7 in the first: Tab goes down the column.
        const int row = lane % kRows;
        // Each group of eight takes two grid columns, label and combo: DIN13 gets row 5, its label
        // in column 2 and its combo in column 3.
        const int column = 2 * (lane / kRows);
        digitalGrid->addWidget(new QLabel(QStringLiteral("DIN%1").arg(lane), digital), row, column);
        digitalGrid->addWidget(combo, row, column + 1);
    }

    Problem = new QLabel(this);
    Problem->setObjectName(QStringLiteral("LimitsProblem"));
    Problem->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Použít"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Apply"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Zrušit"));
    // Ok goes to the dialog's own Accept and not straight to QDialog::accept, so invalid fields
    // can keep it open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TrendLimitsDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(analog);
    layout->addWidget(digital);
    layout->addWidget(Problem);
    layout->addWidget(buttons);
}

// Works on a local copy and assigns it only at the end, so a failure leaves the caller's limits as
// they were. The first wrong field ends the check, lower before upper, input by input.
bool TrendLimitsDialog::Chosen(TrendLimits& limits, QString& error) const {
    TrendLimits chosen;
    for (int input = 0; input < kTrendInputs; ++input) {
        AinLimits& in = chosen.Ain[input];
        if (!ReadLimit(LowEdits[input]->text(), in.Low)) {
            error = QStringLiteral("Dolní mez AIN%1 není číslo").arg(input);
            return false;
        }
        if (!ReadLimit(HighEdits[input]->text(), in.High)) {
            error = QStringLiteral("Horní mez AIN%1 není číslo").arg(input);
            return false;
        }
        // Equal limits pass and leave a band of one value; 5 and 4 are refused.
        if (in.Low && in.High && *in.Low > *in.High) {
            error = QStringLiteral("Dolní mez AIN%1 je nad horní").arg(input);
            return false;
        }
    }
    for (int lane = 0; lane < kTrendLanes; ++lane)
        chosen.Din[lane] = static_cast<DinWatch>(WatchCombos[lane]->currentIndex());
    limits = chosen;
    return true;
}

void TrendLimitsDialog::Accept() {
    TrendLimits limits;
    QString error;
    if (!Chosen(limits, error)) {
        Problem->setText(error);
        return;
    }
    accept();
}

}  // namespace studio
