/*
 * Shows one check box per digital output and, on Button1, packs their states into one word sent in
 * a single request. Opening the window copies the module address from Data, so Data has to be set
 * before the window is shown. Nothing is read from the module: the boxes hold what the next press
 * will write.
 */
#include "live/OkamDOUT.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "link/Txxx417.h"
#include "live/LinkStatus.h"
#include "ui/KeyboardRules.h"
#include "ui/ScreenCentre.h"
#include "ui/Utf8.h"
#include "ui/WindowFrame.h"

namespace {
constexpr int kRows = 8;
}

TForm9::TForm9(QWidget* parent) : QDialog(parent) {
    const WindowFrame frame =
        MakeWindowFrame(this, QStringLiteral("Form9"), Utf8("Zápis na digitální výstupy"));
    StatusBar1 = frame.StatusBar1;

    // Four columns of eight, column c holding DOUT 8c to 8c+7 from the top.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    for (int m = 0; m < kOutputs; ++m) {
        auto* box = new QCheckBox(QStringLiteral("DOUT%1").arg(m), this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(m + 1));
        // DOUT13, for example, lands in row 13 % 8 = 5 of column 13 / 8 = 1.
        grid->addWidget(box, m % kRows, m / kRows);
        boxes_[static_cast<size_t>(m)] = box;
    }
    frame.Body->addLayout(grid);

    Button1 = MakeButton(QStringLiteral("Zapsat"), QStringLiteral("Button1"), this);
    Button2 = MakeButton(QStringLiteral("Cancel"), QStringLiteral("Button2"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(Button2);
    frame.Body->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TForm9::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm9::Button2Click);
    FixWindowSize(this);

    FormCreate();
}

void TForm9::FormCreate() {
    ModuleAddressCopy = 0;
}

// Later presses use the address Data held when the window was opened.
void TForm9::FormShow() {
    if (Data != nullptr) ModuleAddressCopy = Data->ModuleAddress;
}

void TForm9::Button1Click() {
    // Has to come first, because Data is dereferenced below.
    if (!LinkUsableOrReport(Data, StatusBar1)) return;
    uint32_t word = 0;
    for (int m = 0; m < kOutputs; ++m) {
        // The 1 is unsigned because m reaches 31, the top bit of the word. DOUT0 and DOUT9 checked
        // give 0x201.
        if (boxes_[static_cast<size_t>(m)]->isChecked()) word |= 1u << m;
    }
    uint8_t B0 = 0;
    uint8_t B1 = SignalWordByte(word, 0);
    uint8_t B2 = SignalWordByte(word, 1);
    uint8_t B3 = SignalWordByte(word, 2);
    uint8_t B4 = SignalWordByte(word, 3);
    uint8_t Result = 0;
    ReplyBuffer reply{};
    ModuleRequest(Data->Kind, Data->LinkHandle, ModuleAddressCopy, WriteChannel, kDigitalChannel,
                  B0, B1, B2, B3, B4, Result, reply);
    const QString failure = ResultStatusText(Data->Kind, Result);
    // Result 0 is success; its own text is dropped in favour of the confirmation.
    ShowStatus(StatusBar1, Result != 0 ? failure : Utf8(" Data zapsána"));
}

void TForm9::Button2Click() {
    close();
}

void TForm9::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // restored from the task bar: nothing to do
    CentreOnScreen(this);
    FormShow();
    FocusFirstInTabOrder(this);  // DOUT0, never "Zapsat"
}
