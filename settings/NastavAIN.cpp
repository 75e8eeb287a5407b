/*
 * Builds the dialog for the analog inputs and converts between its controls and the configuration
 * image. The base class does the module transfers over the item list given to its constructor. It
 * calls ZapisOkno to fill the controls when the dialog is shown or after a read, and PrectiOkno to
 * collect them before a write or on "Ok". The status text carries the verdict of PrectiOkno back
 * to the base class.
 */
#include "settings/NastavAIN.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "link/ParseByteInRange.h"
#include "ui/Utf8.h"

namespace {

const char* const kCountMessage = "Počet měřených vstupů musí být v rozsahu 1-6.";

QLabel* MakeLabel(QWidget* parent, int number, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    return label;
}

QComboBox* MakeList(QWidget* parent, int number, const char* const* texts, int count) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("ComboBox%1").arg(number));
    for (int i = 0; i < count; ++i) list->addItem(Utf8(texts[i]));
    return list;
}

}  // namespace

TForm13::TForm13(QWidget* parent)
    : ConfigDialog(rqlink::AinDialogItems(), QStringLiteral("Form13"),
                   QStringLiteral("Nastavení analogových vstupů"), parent) {
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(16);
    table->addWidget(MakeLabel(this, 7, QStringLiteral("Rozsah")), 0, 1);
    table->addWidget(MakeLabel(this, 8, QStringLiteral("Jednotka")), 0, 2);
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        // Object names run on from the input's index: input 2 gets ComboBox3 for its range and
        // ComboBox9 for its unit. Creating both lists in one pass makes Tab walk row by row.
        rangeLists_[i] = MakeList(this, 1 + i, rqlink::kAinRangeTexts, rqlink::kAinRangeCount);
        unitLists_[i] = MakeList(this, 7 + i, rqlink::kAinUnitTexts, rqlink::kAinUnitCount);
        table->addWidget(MakeLabel(this, 1 + i, QStringLiteral("AIN%1").arg(i)), 1 + i, 0);
        table->addWidget(rangeLists_[i], 1 + i, 1);
        table->addWidget(unitLists_[i], 1 + i, 2);
    }

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(60);
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(12);
    countRow->addWidget(MakeLabel(this, 9, QStringLiteral("Počet měřených vstupů  (1-6)")));
    countRow->addWidget(Edit1);
    countRow->addStretch(1);

    auto* controls = new QVBoxLayout;
    controls->addLayout(table);
    controls->addSpacing(12);
    controls->addLayout(countRow);
    // Called last, so that the buttons follow the fields in the tab order; the message is passed
    // to size the status panel.
    SetControls(controls, {Utf8(kCountMessage)});
}

void TForm13::PrectiOkno(TModuleConfig& config) {
    uint8_t count = 0;
    // The count is checked before anything is stored, so a refused entry leaves all of `config` as
    // it was.
    if (!rqlink::ParseByteInRange(Edit1->text().toStdString(), 1, 6, count)) {
        SetStatus(QStringLiteral(" ") + Utf8(kCountMessage));
        return;
    }
    config.AinCount() = count;
    for (int i = 0; i < rqlink::kAinInputCount; ++i)
        config.AinConfig(i) =
            rqlink::AinConfigValue(rangeLists_[i]->currentIndex(), unitLists_[i]->currentIndex());
    // One blank has length 1, which OknoAccepted takes as valid; it also replaces an earlier
    // refusal.
    SetStatus(QStringLiteral(" "));
}

void TForm13::ZapisOkno(TModuleConfig config) {
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const uint8_t c = config.AinConfig(i);
        // A range code the list does not hold leaves it without a selection.
        const int range = rqlink::AinRangeCode(c);
        rangeLists_[i]->setCurrentIndex(range < rqlink::kAinRangeCount ? range : -1);
        unitLists_[i]->setCurrentIndex(rqlink::AinUnit(c));
    }
    Edit1->setText(QString::number(config.AinCount()));
}
