/*
 * Runs a dialog that repeats one request on a timer and shows the returned bits in a grid. A
 * derived class hands names, request and extra buttons to the constructor, then fetches those
 * buttons through LeftButton to connect them. Ticking starts at construction, showing the window
 * copies the module address, and done ends the ticking; nothing here starts it again.
 */
#include "live/SignalWordWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Txxx417.h"
#include "live/LinkStatus.h"
#include "live/SignalGrid.h"
#include "ui/ScreenCentre.h"
#include "ui/WindowFrame.h"

SignalWordWindow::SignalWordWindow(QWidget* parent, const QString& objectName,
                                   const QString& caption,
                                   const std::array<QString, SignalGrid::kSignals>& names,
                                   WordRequest request, const QStringList& leftButtons)
    : QDialog(parent), request_(request) {
    const WindowFrame frame = MakeWindowFrame(this, objectName, caption);
    StatusBar1 = frame.StatusBar1;

    grid_ = new SignalGrid(names, this);
    frame.Body->addWidget(grid_);

    // Created in their order from left to right, which is also the order of the focus.
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < leftButtons.size(); ++i) {
        // Numbering starts at 2 because Button1 is "Cancel": leftButtons[0] becomes Button2.
        QPushButton* button =
            MakeButton(leftButtons[i], QStringLiteral("Button%1").arg(i + 2), this);
        buttons->addWidget(button);
        leftButtons_.push_back(button);
    }
    Button1 = MakeButton(QStringLiteral("Cancel"), QStringLiteral("Button1"), this);
    buttons->addStretch();
    buttons->addWidget(Button1);
    frame.Body->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &SignalWordWindow::Button1Click);
    FixWindowSize(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(request_.IntervalMs);
    connect(Timer1, &QTimer::timeout, this, &SignalWordWindow::Timer1Timer);
    // Ticks arrive only once an event loop runs; one that comes before Data is set ends at the
    // check in Timer1Timer.
    Timer1->start();

    FormCreate();
}

QPushButton* SignalWordWindow::LeftButton(int index) const {
    // A bad index throws std::out_of_range; a negative one becomes a huge size_t and is caught
    // too.
    return leftButtons_.at(static_cast<size_t>(index));
}

void SignalWordWindow::FormCreate() {
    ModuleAddressCopy = 0;
}

// The ticks use this copy, so the address stays the same until the window is shown again.
void SignalWordWindow::FormShow() {
    if (Data != nullptr) ModuleAddressCopy = Data->ModuleAddress;
}

void SignalWordWindow::Button1Click() {
    close();
}

void SignalWordWindow::Timer1Timer() {
    if (!LinkUsableOrReport(Data, StatusBar1)) return;
    uint8_t B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0, Result = 0;
    ReplyBuffer reply{};
    ModuleRequest(Data->Kind, Data->LinkHandle, ModuleAddressCopy, request_.Command,
                  request_.Channel, B0, B1, B2, B3, B4, Result, reply);
    const QString status = ResultStatusText(Data->Kind, Result);
    if (Result == 0) grid_->ShowBytes(B1, B2, B3, B4);
    ShowStatus(StatusBar1, status);
}

void SignalWordWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // restored from the task bar: nothing to do
    CentreOnScreen(this);
    FormShow();
    // The window has no field: the focus starts on "Cancel", never on a button that sends.
    Button1->setFocus(Qt::OtherFocusReason);
}

// Closing a visible dialog and pressing Escape both come here through QDialog's reject, so this
// one override covers them. The timer stops before the base class emits finished, whose handlers
// therefore find the ticking already ended.
void SignalWordWindow::done(int result) {
    Timer1->stop();
    QDialog::done(result);
}
