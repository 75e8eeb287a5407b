#include "live/OkamAIN.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "link/AnalogValue.h"
#include "link/Txxx417.h"
#include "live/LinkStatus.h"
#include "live/ValueColumn.h"
#include "platform/NumberConversion.h"
#include "ui/ScreenCentre.h"
#include "ui/Utf8.h"
#include "ui/WindowFrame.h"

namespace {

constexpr int kFirstValueLabel = 18;

}  // namespace

// The five in/out bytes of one tick: 0 at its start, then whatever the previous request of
// the tick returned, which the module gets again with the next request.
struct TForm3::TickBytes {
    uint8_t B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0;
    uint8_t Result = 0;
    ReplyBuffer Reply{};
    QString Status;
};

TForm3::TForm3(QWidget* parent) : QDialog(parent), pass_([this](int result) { done(result); }) {
    const WindowFrame frame = MakeWindowFrame(this, QStringLiteral("Form3"),
                                              Utf8("Okamžité hodnoty analogových vstupů"), true);
    StatusBar1 = frame.StatusBar1;

    QFrame* panel = MakeValuePanel(1, this);
    QVBoxLayout* names = MakeNameColumn(panel);
    const int valueWidth = fontMetrics().horizontalAdvance(QStringLiteral("-0,0000E+00 mA"));
    for (int i = 0; i < kInputs; ++i) {
        names->addWidget(MakeLineLabel(QStringLiteral("Vstup %1").arg(i), i + 1, this));
        QLabel* value = MakeLineLabel(QString(), kFirstValueLabel + i, panel);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(valueWidth);
        panel->layout()->addWidget(value);
        values_[static_cast<size_t>(i)] = value;
    }
    auto* title = new QLabel(QStringLiteral("Hodnota"), this);
    title->setObjectName(QStringLiteral("Label9"));
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(8);
    table->addWidget(title, 0, 1, Qt::AlignHCenter);
    table->addLayout(names, 1, 0);
    table->addWidget(panel, 1, 1);
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addLayout(table);
    centred->addStretch();
    frame.Body->addLayout(centred);

    Button1 = MakeButton(QStringLiteral("Cancel"), QStringLiteral("Button1"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    frame.Body->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    FixWindowSize(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A coarse timer may fire a few per cent early; the pause must never be shorter.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(static_cast<int>(kPassPause.count()));
    connect(Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
    Timer1->start();

    FormCreate();
}

void TForm3::FormCreate() {
    UnitsKnown = false;
    UnitText.fill(QString());
    ModuleAddressCopy = 0;
    for (QLabel* value : values_) value->setText(QString());
}

void TForm3::FormShow() {
    if (Data != nullptr) ModuleAddressCopy = Data->ModuleAddress;
}

void TForm3::Button1Click() {
    close();
}

void TForm3::Timer1Timer() {
    // The messages that run inside a pass may deliver another tick: one pass at a time.
    if (pass_.Busy()) return;
    if (!LinkUsableOrReport(Data, StatusBar1)) return;
    {
        // A close asked for during the pass takes effect at its end.
        BusyGuard::Scope pass(pass_);
        Timer1->stop();
        TickBytes bytes;
        if (UnitsKnown || LearnUnits(bytes)) Measure(bytes);
        emit passEnded();
    }
    // The next tick comes a full pause after the end of this pass; a precise timer is never
    // early.
    if (!closed_) Timer1->start(static_cast<int>(kPassPause.count()));
}

bool TForm3::Request(TickBytes& bytes, uint8_t command, uint8_t channel) {
    // Lets the window repaint and react to "Cancel" while the pass goes on.
    QApplication::processEvents();
    ModuleRequest(Data->Kind, Data->LinkHandle, ModuleAddressCopy, command, channel, bytes.B0,
                  bytes.B1, bytes.B2, bytes.B3, bytes.B4, bytes.Result, bytes.Reply);
    bytes.Status = ResultStatusText(Data->Kind, bytes.Result);
    if (bytes.Result == 0) return true;
    ShowStatus(StatusBar1, bytes.Status);
    return false;
}

bool TForm3::LearnUnits(TickBytes& bytes) {
    for (int i = 0; i < kInputs; ++i) {
        const auto address = static_cast<uint8_t>(i);
        bytes.B0 = 0;
        bytes.B1 = address;
        bytes.B2 = address;
        bytes.B3 = 0;
        bytes.B4 = 0;
        // A failure leaves the units unknown, so the next tick starts again at input 0.
        if (!Request(bytes, ReadConfig, 0)) return false;
        UnitText[static_cast<size_t>(i)] = QString::fromLatin1(rqlink::AinUnitText(bytes.B3));
    }
    UnitsKnown = true;
    return true;
}

void TForm3::Measure(TickBytes& bytes) {
    std::array<rqlink::AinValue, kInputs> value{};
    for (int i = 0; i < kInputs; ++i) {
        // A failure drops the whole pass: the labels keep the previous pass.
        if (!Request(bytes, ReadChannel, static_cast<uint8_t>(i))) return;
        const auto n = static_cast<size_t>(i);
        value[n] = rqlink::AinValueOf(bytes.B1, bytes.B2, bytes.B3, bytes.B4,
                                      UnitText[n].toLatin1().constData());
    }
    const char separator = platform::LocaleDecimalSeparator();
    for (size_t n = 0; n < kInputs; ++n) {
        const std::string text = rqlink::AinValueText(value[n], separator);
        values_[n]->setText(QString::fromStdString(text) + QLatin1Char(' ') + UnitText[n]);
    }
    ShowStatus(StatusBar1, bytes.Status);
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // restored from the task bar: nothing to do
    CentreOnScreen(this);
    FormShow();
    // The window has no field: the focus starts on "Cancel".
    Button1->setFocus(Qt::OtherFocusReason);
}

void TForm3::done(int result) {
    // A close during a pass takes effect when the pass has returned; the window stays
    // visible until then, so it is never destroyed under the running pass.
    if (pass_.HoldClose(result)) return;
    closed_ = true;
    Timer1->stop();
    QDialog::done(result);
}
