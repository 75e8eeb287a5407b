#include "live/OkamDIN.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Txxx417.h"
#include "live/SignalGrid.h"
#include "live/SignalWordRead.h"
#include "live/WindowFrame.h"

namespace {

std::array<QString, SignalGrid::kSignals> InputNames() {
    std::array<QString, SignalGrid::kSignals> names;
    for (int i = 0; i < SignalGrid::kSignals; ++i) {
        names[static_cast<size_t>(i)] = QStringLiteral("DIN%1").arg(i);
    }
    return names;
}

}  // namespace

TForm11::TForm11(QWidget* parent) : QDialog(parent) {
    const WindowFrame frame = MakeWindowFrame(
        this, QStringLiteral("Form11"), QString::fromUtf8("Okamžité hodnoty digitálních vstupů"));
    StatusBar1 = frame.StatusBar1;

    grid_ = new SignalGrid(InputNames(), this);
    frame.Body->addWidget(grid_);

    Button1 = MakeButton(QStringLiteral("Cancel"), QStringLiteral("Button1"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    frame.Body->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TForm11::Button1Click);
    FixWindowSize(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TForm11::Timer1Timer);
    Timer1->start();

    FormCreate();
}

void TForm11::FormCreate() {
    ModuleAddressCopy = 0;
}

void TForm11::FormShow() {
    if (Data != nullptr) ModuleAddressCopy = Data->ModuleAddress;
}

void TForm11::Button1Click() {
    close();
}

void TForm11::Timer1Timer() {
    ReadSignalWord(Data, ModuleAddressCopy, ReadChannel, kDigitalChannel, grid_, StatusBar1);
}

void TForm11::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm11::done(int result) {
    Timer1->stop();
    QDialog::done(result);
}
