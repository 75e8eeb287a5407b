/*
 * Builds the connection form, fills it from the given settings and shows only the parameter fields
 * that the chosen interface uses. The combo box indexes serve directly as the interface kind and
 * the speed code, so the order of their items matters. The confirm button goes through Accept,
 * which closes the dialog only if Chosen succeeds. Accept discards what it collected, so the
 * settings reach a caller only through its own call to Chosen.
 */
#include "studio/LinkDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/Utf8.h"

namespace studio {

namespace {

// Indexes into rows_; ShowKind lists its visibility flags in this same order, and both arrays hold
// five entries.
enum Row { ComRow, IsaRow, IpRow, UdpPortRow, UdpTimeoutRow };

// The range has to be set before any value: a spin box clamps to its range, which by default ends
// at 99.
QSpinBox* MakeSpin(const char* name, int low, int high, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    return spin;
}

}  // namespace

LinkDialog::LinkDialog(const TData& data, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LinkDialog"));
    setWindowTitle(QStringLiteral("Připojení modulu"));
    auto* form = new QFormLayout;

    Kind = new QComboBox(this);
    Kind->setObjectName(QStringLiteral("Kind"));
    // An item's index is later cast to InterfaceKind, so the titles must stand in the order of
    // that enum.
    for (const char* title : kInterfaceTitles) Kind->addItem(Utf8(title));
    ComPort = MakeSpin("ComPort", 1, 255, this);
    IsaBase = new QLineEdit(this);
    IsaBase->setObjectName(QStringLiteral("IsaBase"));
    // Four hex digits at most keep the base within 16 bits. An empty field can still be left
    // behind, so Chosen checks for it.
    IsaBase->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{1,4}")), IsaBase));
    IpAddress = new QLineEdit(this);
    IpAddress->setObjectName(QStringLiteral("IpAddress"));
    UdpPort = MakeSpin("UdpPort", 1, 65535, this);
    UdpTimeout = MakeSpin("UdpTimeout", 100, 60000, this);
    UdpTimeout->setSuffix(QStringLiteral(" ms"));
    Address = MakeSpin("Address", 0, 255, this);
    Speed = new QComboBox(this);
    Speed->setObjectName(QStringLiteral("Speed"));
    // Items are added in code order, which makes the index the baud code that Chosen turns back
    // into a rate.
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        Speed->addItem(QStringLiteral("%1 Bd").arg(BaudCodeToRate(code)));

    const auto addRow = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        // The buddy makes the caption's access key move the focus to the field.
        label->setBuddy(field);
        form->addRow(label, field);
        return label;
    };
    addRow(QStringLiteral("&Rozhraní"), Kind);
    rows_[ComRow] = ComPort;
    rows_[IsaRow] = IsaBase;
    rows_[IpRow] = IpAddress;
    rows_[UdpPortRow] = UdpPort;
    rows_[UdpTimeoutRow] = UdpTimeout;
    addRow(QStringLiteral("Číslo portu &COMx"), ComPort);
    addRow(QStringLiteral("&Bázová adresa PCI-417 (hex)"), IsaBase);
    addRow(QStringLiteral("&IP adresa"), IpAddress);
    addRow(QStringLiteral("&UDP port"), UdpPort);
    addRow(QStringLiteral("UDP &timeout"), UdpTimeout);
    addRow(QStringLiteral("&Adresa modulu"), Address);
    addRow(QStringLiteral("Rychlo&st"), Speed);

    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Připojit"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Connect"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Zrušit"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LinkDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Message);
    layout->addWidget(buttons);

    // A kind outside the known ones falls back to the LAN converter instead of leaving the combo
    // box without a selection.
    Kind->setCurrentIndex(data.Kind < kInterfaceKindCount ? int{data.Kind} : int{ikLanConverter});
    // Zero counts as not set here and in the next fields, and a usable default is shown instead.
    // Without that, a timeout of 0 would be clamped to 100 ms rather than shown as 1000.
    ComPort->setValue(data.ComPortNumber == 0 ? 1 : data.ComPortNumber);
    IsaBase->setText(
        QString::number(data.IsaBaseAddress == 0 ? 0x300 : data.IsaBaseAddress, 16).toUpper());
    IpAddress->setText(QString::fromStdString(data.IpAddress));
    UdpPort->setValue(static_cast<int>(data.UdpPort == 0 ? 1 : data.UdpPort));
    UdpTimeout->setValue(static_cast<int>(data.UdpTimeout == 0 ? 1000 : data.UdpTimeout));
    Address->setValue(data.ModuleAddress);
    Speed->setCurrentIndex(BaudRateToCode(data.BaudRate));
    // Connected only after the fields are filled, then called once by hand: selecting the index
    // that is already current emits no signal, so the rows might otherwise all stay visible.
    connect(Kind, qOverload<int>(&QComboBox::currentIndexChanged), this, &LinkDialog::ShowKind);
    ShowKind(Kind->currentIndex());
}

// Hides each row together with its label; the interface, module address and speed rows always
// stay. The form is found as a child of the dialog, so it must already have been added to the
// dialog's layout.
void LinkDialog::ShowKind(int kind) {
    auto* form = findChild<QFormLayout*>();
    const bool shown[5] = {kind == ikStandardCom, kind == ikIsaCard, kind == ikLanConverter,
                           kind == ikLanConverter, kind == ikLanConverter};
    for (int row = 0; row < 5; ++row) form->setRowVisible(rows_[row], shown[row]);
    adjustSize();
}

// Both checks come before the first assignment, so a failed call leaves the caller's data
// untouched.
bool LinkDialog::Chosen(TData& data, QString& error) const {
    const int kind = Kind->currentIndex();
    bool ok = true;
    // An empty text clears ok and gives 0. The outcome matters only for the ISA card, so a bad
    // value in the hidden field does not block another kind.
    const uint32_t base = IsaBase->text().toUInt(&ok, 16);
    if (kind == ikIsaCard && (!ok || base == 0)) {
        error = QStringLiteral("Neplatná bázová adresa");
        return false;
    }
    // The library says what is wrong with an address it cannot use.
    const QString ip = IpAddress->text().trimmed();
    if (kind == ikLanConverter && ip.isEmpty()) {
        error = QStringLiteral("Neplatná IP adresa");
        return false;
    }
    data.Kind = static_cast<InterfaceKind>(kind);
    // The spin box ranges make these narrowing casts lossless, for example 1 to 255 for the COM
    // port.
    data.ComPortNumber = static_cast<uint8_t>(ComPort->value());
    // The base and the IP address are stored only for their own kind, so the caller's earlier
    // value survives; the numeric fields are stored for every kind.
    if (kind == ikIsaCard) data.IsaBaseAddress = static_cast<uint16_t>(base);
    if (kind == ikLanConverter) data.IpAddress = ip.toStdString();
    data.UdpPort = static_cast<uint32_t>(UdpPort->value());
    data.UdpTimeout = static_cast<uint32_t>(UdpTimeout->value());
    data.ModuleAddress = static_cast<uint8_t>(Address->value());
    data.BaudRate = BaudCodeToRate(static_cast<uint8_t>(Speed->currentIndex()));
    return true;
}

void LinkDialog::Accept() {
    // A scratch copy, used only to learn whether the fields are valid; on failure the dialog stays
    // open with the reason shown.
    TData data;
    QString error;
    if (!Chosen(data, error)) {
        Message->setText(error);
        return;
    }
    accept();
}

}  // namespace studio
