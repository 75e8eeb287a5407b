#include "live/StatReg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Txxx417.h"
#include "live/LinkStatus.h"
#include "live/SignalGrid.h"
#include "live/SignalWordRead.h"
#include "live/WindowFrame.h"

namespace {

// The register bits that have a meaning; all others are shown as "---".
std::array<QString, SignalGrid::kSignals> RegisterBitNames() {
    std::array<QString, SignalGrid::kSignals> names;
    names.fill(QStringLiteral("---"));
    names[1] = QStringLiteral("FN");
    names[2] = QStringLiteral("PRF");
    names[4] = QStringLiteral("PWR");
    names[5] = QStringLiteral("RST");
    names[6] = QStringLiteral("ERR24");
    return names;
}

}  // namespace

TForm15::TForm15(QWidget* parent) : QDialog(parent) {
    const WindowFrame frame =
        MakeWindowFrame(this, QStringLiteral("Form15"), QStringLiteral("Status registr"));
    StatusBar1 = frame.StatusBar1;

    grid_ = new SignalGrid(RegisterBitNames(), this);
    frame.Body->addWidget(grid_);

    Button2 = MakeButton(QStringLiteral("Vynulovat"), QStringLiteral("Button2"), this);
    Button1 = MakeButton(QStringLiteral("Cancel"), QStringLiteral("Button1"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button1);
    frame.Body->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TForm15::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm15::Button2Click);
    FixWindowSize(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm15::Timer1Timer);
    Timer1->start();

    FormCreate();
}

void TForm15::FormCreate() {
    ModuleAddressCopy = 0;
}

void TForm15::FormShow() {
    if (Data != nullptr) ModuleAddressCopy = Data->ModuleAddress;
}

void TForm15::Button1Click() {
    close();
}

void TForm15::Button2Click() {
    if (!LinkUsableOrReport(Data, StatusBar1)) return;
    uint8_t B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0, Result = 0;
    ReplyBuffer reply{};
    ModuleRequest(Data->Kind, Data->LinkHandle, ModuleAddressCopy, ClearStatus, 0, B0, B1, B2, B3,
                  B4, Result, reply);
    const QString status = ResultStatusText(Data->Kind, Result);
    // A good clear shows nothing: the next tick shows the register as the module reports it.
    if (Result != 0) ShowStatus(StatusBar1, status);
}

void TForm15::Timer1Timer() {
    ReadSignalWord(Data, ModuleAddressCopy, ReadStatus, 0, grid_, StatusBar1);
}

void TForm15::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm15::done(int result) {
    Timer1->stop();
    QDialog::done(result);
}
