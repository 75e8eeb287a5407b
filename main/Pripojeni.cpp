/*
 * Lets the user pick an interface, module address and speed, opens the link with them and reads
 * the identity of the module that answers. TForm2 receives its TData only after construction, so
 * the constructor just builds widgets and FormShow, run from showEvent, fills them. Choosing
 * another interface refills the shared fields from Data. Button1Click follows a fixed order: close
 * the old link, read the fields, open, configure, read the identity. Interface settings enter Data
 * on the way; module name, address and speed are stored only after the identity has been read.
 */
#include "main/Pripojeni.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStringList>
#include <array>
#include <string>

#include "link/Dekl.h"
#include "link/LinkSetup.h"
#include "link/Txxx417.h"
#include "platform/NumberConversion.h"
#include "ui/KeyboardRules.h"
#include "ui/ScreenCentre.h"
#include "ui/Utf8.h"

namespace {

// The position in this list is the baud code: Button1Click passes the selected index to
// BaudCodeToRate and BaudCodeToTimeout, so "9600 Bd" at index 4 means code 4. The assertion below
// checks the count alone; two swapped items would pass it and select the wrong speed.
const char* const kBaudItems[] = {"600 Bd",   "1200 Bd",  "2400 Bd",  "4800 Bd",  "9600 Bd",
                                  "19200 Bd", "38400 Bd", "57600 Bd", "115200 Bd"};
static_assert(std::size(kBaudItems) == kBaudCodeCount, "one item per baud code");

const char* const kUnknownInterfaceText = "Neznámý typ rozhraní";
const char* const kInitErrorPrefix = "Chyba inicializace připojení - ";
// Panel1's minimum width is measured from this text, so lengthening it widens the dialog.
const char* const kConnectedPrefix = "Připojení úspěšně inicializováno. Připojen modul   ";
constexpr uint32_t kLinkMode = 2;
// Used when the three typed digits are not hexadecimal; the literal "$300" in Button1Click covers
// text of the wrong length, so both have to change together.
constexpr uint32_t kDefaultIsaBase = 0x300;
constexpr uint32_t kMinUdpTimeout = 1000;

// An ISA base address as the card's documentation writes it: 300h, 2A0h.
QString IsaBaseText(uint32_t base) {
    // Padding makes 0x50 into "050h", the four-character form that Button1Click accepts.
    return QString::number(base, 16).toUpper().rightJustified(3, QLatin1Char('0')) +
           QLatin1Char('h');
}

// Text that is no number gives the fallback rather than an error, so the callers write the
// resulting value back into the field to show what was used.
int32_t IntegerOf(const QLineEdit* edit, int32_t fallback) {
    return platform::StrToIntDef(edit->text().toStdString(), fallback);
}

// A 16-bit UDP value typed by the user; a negative number fails too (taken as unsigned).
bool UdpValueOf(const QLineEdit* edit, uint32_t& value) {
    int32_t number = 0;
    if (!platform::TryStrToInt(edit->text().toStdString(), number)) return false;
    // -1 becomes 4294967295 and fails the same comparison that rejects 65536. The caller's
    // variable is overwritten by then, so it counts only when the result is true.
    value = static_cast<uint32_t>(number);
    return value <= 65535;
}

// The parent owns and deletes the new widget, so the dialog's plain pointers need no delete; the
// same holds for MakeEdit and MakeList.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption = QString()) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Taking the array by reference lets N be deduced from it. Items keep their order, which is what
// lets a list index serve as interface kind or baud code.
template <std::size_t N>
QComboBox* MakeList(QWidget* parent, const char* name, const char* const (&items)[N]) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    for (const char* item : items) list->addItem(Utf8(item));
    return list;
}

}  // namespace

// Data is still null here because OpenDialog assigns it after construction; whatever depends on it
// has to wait for showEvent.
TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Připojení modulu"));
    // CustomizeWindowHint drops the default title bar buttons, so those wanted are listed one by
    // one; there is no maximise button, in keeping with the fixed size set below.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // Qt's default tab order follows creation order, so moving these lines changes how the
    // keyboard walks the dialog and which control gets the focus on opening.
    Label5 = MakeLabel(this, "Label5", QStringLiteral("Komunikační rozhraní"));
    ComboBox2 = MakeList(this, "ComboBox2", kInterfaceTitles);
    Label3 = MakeLabel(this, "Label3");
    Edit2 = MakeEdit(this, "Edit2");
    Label6 = MakeLabel(this, "Label6");
    Edit3 = MakeEdit(this, "Edit3");
    Label7 = MakeLabel(this, "Label7");
    Edit4 = MakeEdit(this, "Edit4");
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Adresa připojeného modulu"));
    Edit1 = MakeEdit(this, "Edit1");
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Komunikační rychlost"));
    ComboBox1 = MakeList(this, "ComboBox1", kBaudItems);
    ComboBox1->setCurrentIndex(BaudRateToCode(9600));
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Status připojení"));

    Panel1 = MakeLabel(this, "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The colours of an edit box (white with black text in a light theme), readable in any.
    Panel1->setBackgroundRole(QPalette::Base);
    Panel1->setForegroundRole(QPalette::Text);
    Panel1->setAutoFillBackground(true);
    // Identities and library texts are shown as they come, never as markup.
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setMargin(3);
    // Room for the longest usual message on one line; longer library texts wrap onto the
    // second line instead of being cut off or resizing the dialog.
    Panel1->setWordWrap(true);
    const QFontMetrics metrics = Panel1->fontMetrics();
    Panel1->setMinimumWidth(
        metrics.horizontalAdvance(Utf8(kConnectedPrefix) + QStringLiteral("RQ-270   v.1.03")) +
        2 * Panel1->margin() + 2 * Panel1->frameWidth() + metrics.averageCharWidth());
    Panel1->setMinimumHeight(2 * metrics.lineSpacing() + 2 * Panel1->margin() +
                             2 * Panel1->frameWidth());
    // Ignoring the text's own width leaves the minimum set above in charge, so a long message
    // wraps instead of stretching the dialog.
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);

    Button1 = new CommandButton(QStringLiteral("Inicializace připojení"), QStringLiteral("Button1"),
                                this);
    Button2 = new CommandButton(QStringLiteral("Cancel"), QStringLiteral("Button2"), this);

    // Switching the interface hides fields without moving the others.
    for (QWidget* field : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Edit2),
                           static_cast<QWidget*>(Label6), static_cast<QWidget*>(Edit3),
                           static_cast<QWidget*>(Label7), static_cast<QWidget*>(Edit4)}) {
        QSizePolicy policy = field->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        field->setSizePolicy(policy);
    }

    auto* form = new QGridLayout;
    int row = 0;
    for (auto [label, control] : {std::pair<QWidget*, QWidget*>{Label5, ComboBox2},
                                  {Label3, Edit2},
                                  {Label6, Edit3},
                                  {Label7, Edit4},
                                  {Label1, Edit1},
                                  {Label2, ComboBox1}}) {
        form->addWidget(label, row, 0);
        form->addWidget(control, row, 1);
        ++row;
    }
    form->addWidget(Label4, row++, 0, 1, 2);
    form->addWidget(Panel1, row++, 0, 1, 2);
    form->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The window is held at the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected after the list is filled, since adding the first item already moves the index from
    // -1 to 0.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    // With Data null this only hides the six interface fields; as they retain their space,
    // adjustSize still counts their rows.
    ShowInterfaceFields(-1);
    adjustSize();
    CentreOnScreen(this);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only when the dialog is opened: restoring it from the task bar keeps what was typed.
    if (event->spontaneous()) return;
    FormShow();
    FocusFirstInTabOrder(this);  // the interface list
}

void TForm2::SetPanel(const QString& text) {
    Panel1->setText(text);
}

// setText alone only schedules a paint, which would wait until the running click handler returns;
// repaint draws the text at once.
void TForm2::SetPanelNow(const QString& text) {
    Panel1->setText(text);
    Panel1->repaint();
}

// Hides all six fields first, then shows those the kind needs, refilled from Data. Text typed but
// not yet taken over by Button1Click is therefore lost when the interface changes. Label3 and
// Edit2 serve three kinds, so both must be rewritten each time, or a port number would appear as
// an IP address.
void TForm2::ShowInterfaceFields(int kind) {
    for (QWidget* field : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Edit2),
                           static_cast<QWidget*>(Label6), static_cast<QWidget*>(Edit3),
                           static_cast<QWidget*>(Label7), static_cast<QWidget*>(Edit4)})
        field->setVisible(false);
    if (Data == nullptr) return;

    switch (kind) {
        case ikStandardCom:
            Label3->setText(QStringLiteral("Číslo portu COMx"));
            Edit2->setText(QString::number(Data->ComPortNumber));
            break;
        case ikIsaCard:
            Label3->setText(QStringLiteral("Bázová adresa PCI-417"));
            Edit2->setText(IsaBaseText(Data->IsaBaseAddress));
            break;
        case ikLanConverter:
            Label3->setText(QStringLiteral("IP adresa"));
            Edit2->setText(QString::fromStdString(Data->IpAddress));
            Label6->setText(QStringLiteral("UDP port"));
            Edit3->setText(QString::number(Data->UdpPort));
            Label7->setText(QStringLiteral("UDP timeout"));
            Edit4->setText(QString::number(Data->UdpTimeout));
            Label6->setVisible(true);
            Edit3->setVisible(true);
            Label7->setVisible(true);
            Edit4->setVisible(true);
            break;
        default:  // PCI card, USB converter and unknown kinds need no field
            return;
    }
    Label3->setVisible(true);
    Edit2->setVisible(true);
}

void TForm2::FormShow() {
    if (Data == nullptr) return;
    Edit1->setText(QString::number(Data->ModuleAddress));
    ComboBox1->setCurrentIndex(BaudRateToCode(Data->BaudRate));
    // The masked value is written back to Data: a stored 9 becomes 1, and 255 becomes 7, which
    // selects no item.
    Data->Kind &= 7;
    {
        // Selecting the stored kind is not the user's choice of another interface.
        const QSignalBlocker blocker(ComboBox2);
        ComboBox2->setCurrentIndex(Data->Kind);  // kinds 5-7 select no item
    }
    // Needed because the signal is blocked; even unblocked, Qt sends none when the index stays the
    // same, and the fields would remain hidden.
    ShowInterfaceFields(Data->Kind);
    SetPanel(QString::fromStdString(Data->LinkStatusText));
}

void TForm2::ComboBox2Change() {
    if (Data == nullptr) return;
    const int kind = ComboBox2->currentIndex();
    if (kind >= 0) {
        ShowInterfaceFields(kind);
        return;
    }
    SetPanel(Utf8(kUnknownInterfaceText));
    ShowInterfaceFields(-1);
    // Must follow ShowInterfaceFields, which has just hidden this pair.
    Label3->setVisible(true);
    Edit2->setVisible(true);
}

// Runs the whole connection attempt synchronously. Each failure puts its reason in the panel and
// returns, and once LinkOpen has succeeded a failure also closes the link again. The dialog stays
// open in every case, so the user can correct a field and retry.
void TForm2::Button1Click() {
    if (Data == nullptr) return;

    // A re-initialisation first ends the link that is open.
    uint32_t handle = Data->LinkHandle;
    if (Data->LinkUsable()) {
        // Closing needs the old kind, so it has to come before Data->Kind takes the new selection.
        // LinkClose gets the address of the local copy, whose value afterwards goes back into
        // Data.
        LinkClose(Data->Kind, &handle);
        Data->LinkHandle = handle;
        Data->LinkReady = false;
    }
    // The library calls below block the dialog; the panel must say why beforehand.
    SetPanelNow(QStringLiteral("Probíhá inicializace připojení"));

    // Keeps the low byte: 300 becomes 44, and text that is no number becomes 0. The field is
    // rewritten so that the user sees the address really used.
    const uint8_t address = static_cast<uint8_t>(IntegerOf(Edit1, 0) & 0xFF);
    Edit1->setText(QString::number(address));
    const uint8_t baudCode = static_cast<uint8_t>(ComboBox1->currentIndex());
    // Stored before anything is validated, so a failed attempt still keeps the chosen kind and the
    // next opening offers it again.
    Data->Kind = static_cast<InterfaceKind>(ComboBox2->currentIndex());
    uint32_t portOrBase = 0;  // the COM port as typed (16 bits) or the ISA base address

    switch (Data->Kind) {
        case ikStandardCom: {
            const uint32_t port = static_cast<uint32_t>(IntegerOf(Edit2, 1));
            Edit2->setText(QString::number(port & 0xFFFF));
            Data->ComPortNumber = static_cast<uint8_t>(port & 0xFF);
            portOrBase = port & 0xFFFF;
            break;
        }
        case ikIsaCard: {
            // The field holds three hexadecimal digits and the "h" of the card's notation.
            const QString typed = Edit2->text();
            // The "$" prefix marks hexadecimal for StrToIntDef: "2A0h" turns into "$2A0", that is
            // 672. The fourth character is dropped unchecked, and text of any other length, even
            // "2A0", gives 300h.
            const QString hex =
                typed.size() == 4 ? QStringLiteral("$") + typed.left(3) : QStringLiteral("$300");
            const uint32_t base =
                static_cast<uint32_t>(platform::StrToIntDef(hex.toStdString(), kDefaultIsaBase));
            Edit2->setText(IsaBaseText(base & 0xFFFF));
            Data->IsaBaseAddress = static_cast<uint16_t>(base & 0xFFFF);
            portOrBase = base & 0xFFFF;
            break;
        }
        case ikPciCard:
        case ikUsbConverter:
            break;
        case ikLanConverter: {
            // Only an empty address is refused here. The fields are checked and stored one after
            // another, so with UDP port "70000" the new address is already in Data when the method
            // returns.
            if (Edit2->text().isEmpty()) {
                SetPanel(QStringLiteral("Neplatná IP adresa"));
                return;
            }
            Data->IpAddress = Edit2->text().toStdString();
            uint32_t port = 0;
            if (!UdpValueOf(Edit3, port)) {
                SetPanel(QStringLiteral("Neplatný UDP port"));
                return;
            }
            Data->UdpPort = port;
            uint32_t timeout = 0;
            if (!UdpValueOf(Edit4, timeout)) {
                SetPanel(QStringLiteral("Neplatný UDP timeout"));
                return;
            }
            // A shorter timeout is raised, not refused: 500 is stored as 1000, which the field
            // shows at the next opening.
            if (timeout < kMinUdpTimeout) timeout = kMinUdpTimeout;
            Data->UdpTimeout = timeout;
            break;
        }
        default:
            SetPanel(Utf8(kUnknownInterfaceText));
            return;
    }

    // The library copies the IP text during Init; Data keeps it alive until then.
    Data->LinkParams = rqlink::LinkParamsFor(*Data, portOrBase);
    uint32_t result = LinkOpen(Data->Kind, &handle, Data->LinkParams);
    QString resultText = QString::fromStdString(rqlink::LinkResultText(Data->Kind, result));
    if (result != kResultOk) {
        SetPanel(Utf8(kInitErrorPrefix) + resultText);
        Data->LinkReady = false;
        return;
    }

    // Set as soon as the open succeeds, so both failure paths below must reset it as well as close
    // the link.
    Data->LinkReady = true;
    const uint32_t rate = BaudCodeToRate(baudCode);
    // Rate and timeout come from the same baud code, so they always belong together.
    result = LinkSetConfig(Data->Kind, handle, rate, BaudCodeToTimeout(baudCode), kLinkMode);
    resultText = QString::fromStdString(rqlink::LinkResultText(Data->Kind, result));
    if (result != kResultOk) {
        SetPanel(Utf8(kInitErrorPrefix) + resultText);
        LinkClose(Data->Kind, &handle);
        Data->LinkHandle = handle;
        Data->LinkReady = false;
        return;
    }

    // The identity comes in three parts of four characters; the text of each request's result
    // is asked for as it comes.
    const rqlink::ModuleIdentity read =
        rqlink::ReadModuleIdentity(Data->Kind, handle, address, [&](uint8_t status) {
            resultText = QString::fromStdString(rqlink::LinkResultText(Data->Kind, status));
        });
    // resultText now holds the text for the last status the callback received, replacing the one
    // from LinkSetConfig.
    if (read.Result != kResultOk) {
        SetPanel(resultText);
        LinkClose(Data->Kind, &handle);
        Data->LinkHandle = handle;
        Data->LinkReady = false;
        return;
    }

    const std::string identity = read.Text();
    // From here on nothing can fail, so Data takes the results together; the main window reads
    // name, address and speed from it after the dialog ends.
    Data->ModuleName = identity;
    SetPanelNow(Utf8(kConnectedPrefix) + QString::fromStdString(identity));
    Data->ModuleAddress = address;
    Data->BaudRate = rate;
    Data->LinkStatusText = "V pořádku";
    Data->LinkHandle = handle;
}

// Only ends the dialog: settings already stored in Data stay, and a link opened by Button1Click
// remains open for the other dialogs.
void TForm2::Button2Click() {
    reject();
}
