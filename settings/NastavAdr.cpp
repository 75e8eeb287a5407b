/*
 * Edits the module's bus address as text and its speed as a choice from a list. ZapisOkno moves a
 * configuration into the controls, and PrectiOkno checks the controls and moves them back into a
 * configuration, reporting the outcome through SetStatus. The speed needs no lookup in either
 * direction, because the constructor fills the list so that a row's index is the speed code
 * itself.
 */
#include "settings/NastavAdr.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "link/ParseByteInRange.h"
#include "ui/Utf8.h"

namespace {

const char* const kAddressMessage = "Adresa modulu musí být v rozsahu 0-255.";
const char* const kBaudMessage = "Komunikační rychlost musí být v rozsahu 600Bd-115200Bd.";

}  // namespace

TForm12::TForm12(QWidget* parent)
    : ConfigDialog(rqlink::AddressDialogItems(), QStringLiteral("Form12"),
                   QStringLiteral("Nastavení komunikační adresy a rychlosti"), parent) {
    Label1 = new QLabel(QStringLiteral("Adresa modulu  (0-255)"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(QStringLiteral("Komunikační rychlost"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Rows must be added in code order from 0 without gaps, or a selected row would store the code
    // of another speed.
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        ComboBox1->addItem(QStringLiteral("%1 Bd").arg(BaudCodeToRate(code)));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ComboBox1, 1, 1);
    grid->setColumnMinimumWidth(1, 120);
    SetControls(grid, {Utf8(kAddressMessage), Utf8(kBaudMessage)});
}

void TForm12::PrectiOkno(TModuleConfig& config) {
    uint8_t address = 0;
    // Text that does not parse as 0-255 ends the method before config is touched.
    if (!rqlink::ParseByteInRange(Edit1->text().toStdString(), 0, 255, address)) {
        SetStatus(QStringLiteral(" ") + Utf8(kAddressMessage));
        return;
    }
    config.Address() = address;
    const int code = ComboBox1->currentIndex();
    // The index is -1 while nothing is selected. Without this check the cast below would store -1
    // as code 255.
    if (code < 0 || code >= kBaudCodeCount) {
        SetStatus(QStringLiteral(" ") + Utf8(kBaudMessage));
        return;
    }
    config.BaudCode() = static_cast<uint8_t>(code);
    // The blank text replaces a message that an earlier failed call may have left.
    SetStatus(QStringLiteral(" "));
}

void TForm12::ZapisOkno(TModuleConfig config) {
    Edit1->setText(QString::number(config.Address()));
    // A code the list does not hold leaves it without a selection.
    const int code = config.BaudCode();
    ComboBox1->setCurrentIndex(code < kBaudCodeCount ? code : -1);
}
