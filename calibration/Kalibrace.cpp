/*
 * Drives the gain calibration of one analog input as a two-press dialogue, with CalibrationStep
 * holding the state between the presses. The start handler prepares the module and moves the step
 * to voltage or current. The confirm handler checks the entered value, measures the input, derives
 * the correction constant and stores it. Between the presses a timer keeps showing the live
 * reading of the selected input. Handlers that talk to the module share busy_, so they exclude
 * each other and hold the window open while they run. Data must be set before anything reaches the
 * module; until then the handlers return at once.
 */
#include "calibration/Kalibrace.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "link/Calibration.h"
#include "link/ConfigTransfer.h"
#include "link/Txxx417.h"
#include "platform/NumberConversion.h"
#include "ui/KeyboardRules.h"
#include "ui/ScreenCentre.h"
#include "ui/StatusPanels.h"
#include "ui/Utf8.h"
#include "ui/WindowFrame.h"

namespace {

// Fills the input list and bounds the index taken from it, so valid inputs are 0 to 5.
constexpr int kInputCount = 6;
constexpr int kTimerIntervalMs = 500;
constexpr int kMemoMargin = 48;  // frame, document margins and the scroll bar
constexpr int kMemoHeight = 220;
constexpr int kFormatPrecision = 5;
constexpr int kMilliPerUnit = 1000;
// Multiplying by kMilliPerUnit moves the decimal point three places; the two constants must change
// together.
constexpr int kMilliDecimals = 3;

const char* const kReadyPrompt = "Vyber kalibrovaný vstup a rozsah, stiskni tlačítko Kalibrace.";
const char* const kRule = "__________________________________________________________________";
const char* const kVoltageInstruction =
    "Připoj na vstup napětí v rozsahu 9-10V, zadej hodnotu napětí a stiskni tlačítko Potvrzení.";
const char* const kCurrentInstruction =
    "Připoj na vstup proud v rozsahu 18-20mA, zadej hodnotu proudu a stiskni tlačítko "
    "Potvrzení.";
const char* const kCalibrated = "Vstup zkalibrován.";
const char* const kCancelled = "Kalibrace vstupu zrušena !";
// The two NotNumber texts are for input that does not parse and so mention the decimal separator;
// the OutOfRange texts are for a number that parsed but was refused.
const char* const kVoltageNotNumber =
    "Hodnota napětí musí být v rozsahu 9-10V. Pozor na desetinnou čárku resp. tečku "
    "(nastaveno v systému).";
const char* const kCurrentNotNumber =
    "Hodnota proudu musí být v rozsahu 18-20mA. Pozor na desetinnou čárku resp. tečku "
    "(nastaveno v systému).";
const char* const kVoltageOutOfRange = "Hodnota napětí musí být v rozsahu 9-10V.";
const char* const kCurrentOutOfRange = "Hodnota proudu musí být v rozsahu 18-20mA.";
const char* const kBadMeasurement =
    "Chyba naměřených hodnot. Zkontroluj připojení vstupu a proveď znovu kalibraci.";
// Shown both in the memo and in the status bar, so it has no leading space of its own; the status
// bar call adds one.
const char* const kWriteError = "Chyba zápisu do konfigurační paměti modulu.";
const char* const kInputOutOfRange = " Číslo vstupu musí být v rozsahu 0-5.";
const char* const kWritingConstants = " Probíhá zápis kalibračních konstant.";

}  // namespace

// BuildView must run first, because FormCreate writes into the fields and the memo it creates. The
// timer it starts cannot fire before the event loop runs.
TForm6::TForm6(QWidget* parent) : QDialog(parent) {
    Wait = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
    BuildView();
    FormCreate();
}

TForm6::~TForm6() = default;

// Every widget gets this dialog as parent or is placed in its layouts, so Qt deletes them with it.
// Qt's default tab order follows creation order, which is why the input list is created before the
// other fields.
void TForm6::BuildView() {
    const WindowFrame frame =
        MakeWindowFrame(this, QStringLiteral("Form6"), Utf8("Kalibrace vstupů"));
    StatusBar1 = frame.StatusBar1;
    // A fixed dialog border: the window keeps the size its contents ask for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    auto makeLabel = [this](const char* name, const char* caption) {
        auto* label = new QLabel(Utf8(caption), this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    auto makeButton = [this](const char* name, const char* caption) {
        // Enter in the value field must not start or confirm anything by itself.
        return new CommandButton(Utf8(caption), QString::fromLatin1(name), this);
    };

    Label1 = makeLabel("Label1", "Kalibrovaný vstup");
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The item's index is the input number itself: the handlers use currentIndex() directly, so
    // the items must stay in this order.
    for (int i = 0; i < kInputCount; ++i) ComboBox2->addItem(QStringLiteral("vstup %1").arg(i));
    ComboBox2->setCurrentIndex(0);
    Label1->setBuddy(ComboBox2);

    Label5 = makeLabel("Label5", "Kalibrovaný rozsah");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The order carries meaning: index 0 is read as the voltage range and index 1 as the current
    // range.
    ComboBox1->addItem(Utf8("napěťový"));
    ComboBox1->addItem(Utf8("proudový"));
    ComboBox1->setCurrentIndex(0);
    Label5->setBuddy(ComboBox1);

    Label2 = makeLabel("Label2", "Zadaná hodnota [V, mA]");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Label2->setBuddy(Edit2);

    Label4 = makeLabel("Label4", "Okamžitá hodnota");
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    // Read-only because each successful timer tick overwrites the text.
    Edit3->setReadOnly(true);
    Label4->setBuddy(Edit3);

    Label3 = makeLabel("Label3", "Pokyn");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this, Tab pressed in the memo would insert a tab character instead of moving on to
    // the buttons.
    Memo1->setTabChangesFocus(true);
    // Wide enough for the rule with its title and for the instructions on one line each.
    const QFontMetrics metrics(Memo1->font());
    // One digit is enough for the sample, since input numbers do not go past 5.
    int widest = metrics.horizontalAdvance(Utf8(kRule) + Utf8(" Kalibrace vstupu 0"));
    for (const char* line : {kVoltageInstruction, kCurrentInstruction}) {
        widest = std::max(widest, metrics.horizontalAdvance(Utf8(line)));
    }
    Memo1->setMinimumSize(widest + kMemoMargin, kMemoHeight);
    Label3->setBuddy(Memo1);

    Button1 = makeButton("Button1", "Kalibrace");
    Button2 = makeButton("Button2", "Potvrzení");
    Button4 = makeButton("Button4", "Zrušit");
    Button3 = makeButton("Button3", "Cancel");
    connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm6::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm6::Button4Click);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    // Column 2 holds no widget; it is the gap between the two label and field pairs. Columns 1 and
    // 4 share the spare width equally.
    fields->setColumnMinimumWidth(2, 24);
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(ComboBox2, 0, 1);
    fields->addWidget(Label5, 0, 3);
    fields->addWidget(ComboBox1, 0, 4);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    fields->addWidget(Label4, 1, 3);
    fields->addWidget(Edit3, 1, 4);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button4);
    buttons->addStretch(1);
    buttons->addWidget(Button3);

    frame.Body->addLayout(fields);
    // The memo's caption sits on the memo.
    auto* memo = new QVBoxLayout;
    memo->setSpacing(2);
    memo->addWidget(Label3);
    memo->addWidget(Memo1, 1);
    frame.Body->addLayout(memo, 1);
    frame.Body->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TForm6::Timer1Timer);
    Timer1->start();
}

// Puts the fields, the memo and the step into their idle state. The choices in the two lists, Data
// and the link copies are left as they are.
void TForm6::FormCreate() {
    Edit2->setText(QStringLiteral("0,0"));
    Edit3->clear();
    Memo1->clear();
    AppendReadyPrompt();
    CalibrationStep = StepIdle;
}

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centres on the first show only, so a window that was moved and hidden comes back where it
    // was left.
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
    FocusFirstInTabOrder(this);  // the input list
}

// Covers closing by the window frame, while reject covers Escape and the Cancel button; both need
// the busy check.
void TForm6::closeEvent(QCloseEvent* event) {
    if (busy_.Busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm6::reject() {
    if (busy_.Busy()) return;
    QDialog::reject();
}

// ---- texts ----

void TForm6::Status(const QString& text) {
    SetStatusText(StatusBar1, 0, text);
}

// Reads Data->Kind to choose the wording of the code, so callers must have checked Data for null.
void TForm6::StatusResult(uint8_t result) {
    Status(QStringLiteral(" ") +
           QString::fromStdString(rqlink::LinkResultText(Data->Kind, result)));
}

void TForm6::Append(const QString& line) {
    Memo1->appendPlainText(line);
}

void TForm6::AppendReadyPrompt() {
    Append(Utf8(kReadyPrompt));
}

// Ends a block in the memo, after a success as well as after a cancellation, and invites the next
// calibration.
void TForm6::AppendClosingRule() {
    Append(QString());
    Append(Utf8(kRule) + QStringLiteral(" "));
    Append(QString());
    AppendReadyPrompt();
}

// Prints CalibratedInput in the heading, so that must be set before the call; input 3 gives a rule
// ending in "Kalibrace vstupu 3".
void TForm6::AppendStartBlock(bool current) {
    Append(QString());
    Append(Utf8(kRule) + Utf8(" Kalibrace vstupu ") + QString::number(CalibratedInput));
    Append(QString());
    Append(Utf8(current ? kCurrentInstruction : kVoltageInstruction));
}

// Common end of every abandoned attempt. Callers append the specific reason first, so the memo
// reads cause, then cancellation, then the new prompt. It sends nothing to the module and only
// returns the step to idle, after which a new start is accepted.
void TForm6::VypisKalibraceUkoncena() {
    Append(QString());
    Append(Utf8(kCancelled));
    AppendClosingRule();
    CalibrationStep = StepIdle;
}

// ---- module traffic ----

bool TForm6::LinkReadyOrReport() {
    // Dereferences Data, which is why each handler tests it for null before calling this.
    if (Data->LinkUsable()) return true;
    Status(Utf8(kLinkNotInitialisedText));
    return false;
}

// The handle and address come from the copies taken by the handlers, not from Data, so those must
// be filled first. `result` explains a Failed outcome; the byte read back is dropped, because the
// outcome already tells whether it matched.
rqlink::VerifyOutcome TForm6::WriteAndVerify(uint8_t address, uint8_t value, uint8_t& result) {
    const rqlink::LinkTarget link{Data->Kind, LinkHandleCopy, ModuleAddressCopy};
    uint8_t readBack = 0;
    return rqlink::WriteAndVerify(link, address, value, result, readBack);
}

// Of the five reply bytes only the middle four, b1 to b4 without the first, are passed on for
// decoding. `bytes` is written even on failure, so it may be used only when the call returns true.
bool TForm6::ReadInput(uint32_t handle, uint8_t input, uint8_t& result, uint8_t (&bytes)[4]) {
    ReplyBuffer reply{};
    uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    result = 0;
    ModuleRequest(Data->Kind, handle, ModuleAddressCopy, ReadChannel, input, b0, b1, b2, b3, b4,
                  result, reply);
    bytes[0] = b1, bytes[1] = b2, bytes[2] = b3, bytes[3] = b4;
    return result == kResultOk;
}

// ---- handlers ----

void TForm6::Button1Click() {
    if (Data == nullptr || busy_.Busy()) return;
    if (!LinkReadyOrReport()) return;
    // A calibration already waiting for its value must be confirmed or abandoned first; pressing
    // the button again changes nothing.
    if (CalibrationStep != StepIdle) return;
    // Held until the handler returns, on the early exits too.
    BusyGuard::Scope busy(busy_);

    LinkHandleCopy = Data->LinkHandle;
    ModuleAddressCopy = Data->ModuleAddress;
    const int input = ComboBox2->currentIndex();
    // currentIndex() is -1 when nothing is selected. The check comes before the narrowing cast,
    // which would turn -1 into 255.
    if (input < 0 || input >= kInputCount) {
        Status(Utf8(kInputOutOfRange));
        return;
    }
    CalibratedInput = static_cast<uint8_t>(input);
    const bool current = ComboBox1->currentIndex() != 0;
    const rqlink::RangeKind kind =
        current ? rqlink::RangeKind::Current : rqlink::RangeKind::Voltage;

    // The input goes to the range being calibrated, and its old constant is cleared so the
    // reading taken at confirmation is the uncorrected one.
    for (const rqlink::CalibrationWrite& write :
         rqlink::CalibrationStartWrites(CalibratedInput, kind)) {
        // Any outcome but Done leaves the handler with the step still idle, so there is nothing to
        // confirm. Writes already verified in earlier rounds stay in the module.
        uint8_t result = 0;
        switch (WriteAndVerify(write.Address, write.Value, result)) {
            case rqlink::VerifyOutcome::Done:
                continue;
            case rqlink::VerifyOutcome::Failed:
                StatusResult(result);
                return;
            case rqlink::VerifyOutcome::Mismatch:
                Status(QStringLiteral(" ") + Utf8(kWriteError));
                return;
        }
    }
    // All start writes have been read back, so a doubt left by an earlier attempt no longer
    // applies.
    constantUncertain_ = false;
    AppendStartBlock(current);
    // Set only after every write was verified, since this is what enables the confirmation and
    // records the range for it.
    CalibrationStep = current ? StepAwaitingCurrent : StepAwaitingVoltage;
    Status(QStringLiteral(" "));
}

void TForm6::Button2Click() {
    if (Data == nullptr || busy_.Busy()) return;
    if (!LinkReadyOrReport()) return;
    // Confirmation counts only between a successful start and its end; in the idle step the click
    // is ignored.
    if (CalibrationStep != StepAwaitingVoltage && CalibrationStep != StepAwaitingCurrent) return;
    BusyGuard::Scope busy(busy_);
    ConfirmStep();
}

void TForm6::ConfirmStep() {
    // The step, not the lists, says what is being calibrated.
    const bool current = CalibrationStep == StepAwaitingCurrent;
    const rqlink::RangeKind kind =
        current ? rqlink::RangeKind::Current : rqlink::RangeKind::Voltage;

    // Accepts the system's decimal separator only. Text that does not parse ends the whole
    // calibration, so it has to be started again.
    if (!platform::TryStrToFloat(Edit2->text().toStdString(), WorkValue,
                                 platform::LocaleDecimalSeparator())) {
        Append(Utf8(current ? kCurrentNotNumber : kVoltageNotNumber));
        VypisKalibraceUkoncena();
        return;
    }
    if (!rqlink::EnteredValueAccepted(kind, WorkValue)) {
        Append(Utf8(current ? kCurrentOutOfRange : kVoltageOutOfRange));
        VypisKalibraceUkoncena();
        return;
    }
    // Kept apart because WorkValue is reused below for the ratio.
    EnteredValue = WorkValue;

    const uint8_t constantAddress = rqlink::CalibrationConstantAddress(CalibratedInput, kind);
    uint8_t result = 0;
    if (constantUncertain_) {
        // The last attempt may have stored its constant before the link failed; the input
        // must be measured without it again, or the new constant would replace the old one
        // instead of correcting the raw reading.
        switch (WriteAndVerify(constantAddress, 0, result)) {
            // A link failure keeps both the step and constantUncertain_, so the next press repeats
            // the clearing before it measures.
            case rqlink::VerifyOutcome::Failed:
                StatusResult(result);
                return;
            case rqlink::VerifyOutcome::Mismatch:
                Append(Utf8(kWriteError));
                VypisKalibraceUkoncena();
                return;
            case rqlink::VerifyOutcome::Done:
                constantUncertain_ = false;
                break;
        }
    }

    // Must stand between any clearing write above and the measurement below.
    Wait(kSettleTime);

    uint8_t bytes[4] = {};
    // Failure ends the calibration, unlike a failed write, which leaves it open for another press.
    if (!ReadInput(LinkHandleCopy, CalibratedInput, result, bytes)) {
        const QString text = QString::fromStdString(rqlink::LinkResultText(Data->Kind, result));
        Status(QStringLiteral(" ") + text);
        Append(text);
        VypisKalibraceUkoncena();
        return;
    }
    // The module gives currents in amperes; the technician enters milliamperes.
    MeasuredValue =
        rqlink::ReadingInEnteredUnit(kind, DecodeValue(bytes[0], bytes[1], bytes[2], bytes[3]));
    const std::optional<double> ratio = rqlink::CalibrationRatio(EnteredValue, MeasuredValue);
    // Without a usable ratio no constant is computed and nothing more is written.
    if (!ratio) {
        Append(Utf8(kBadMeasurement));
        VypisKalibraceUkoncena();
        return;
    }
    WorkValue = *ratio;
    // Takes the ratio itself, so it must come before the next line turns WorkValue into the
    // unrounded constant. A ratio of 1.01 leaves 10.24 there and 0.99 leaves -10.24; the stored
    // byte is the rounded form, 10 or -10.
    const uint8_t constant = rqlink::CalibrationConstantByte(WorkValue);
    WorkValue = (WorkValue - 1.0) * 1024.0;

    Status(Utf8(kWritingConstants));
    switch (WriteAndVerify(constantAddress, constant, result)) {
        case rqlink::VerifyOutcome::Failed:
            // The calibration stays open: "Potvrzení" may be pressed again.
            constantUncertain_ = true;
            StatusResult(result);
            return;
        case rqlink::VerifyOutcome::Mismatch:
            Append(Utf8(kWriteError));
            VypisKalibraceUkoncena();
            return;
        case rqlink::VerifyOutcome::Done:
            Append(QString());
            Append(Utf8(kCalibrated));
            AppendClosingRule();
            // Clears the message that the write is in progress.
            Status(QStringLiteral(" "));
            CalibrationStep = StepIdle;
            return;
    }
}

void TForm6::Button3Click() {
    // Goes through reject so that the busy check applies to the button as well.
    reject();
}

void TForm6::Button4Click() {
    if (Data == nullptr || busy_.Busy()) return;
    if (!LinkReadyOrReport()) return;
    // With no calibration open there is nothing to cancel, and the memo gets no message.
    if (CalibrationStep != StepIdle) VypisKalibraceUkoncena();
}

// Runs in every step, so the live value also helps while the technician sets the signal. A tick
// that meets a running exchange is skipped, and the next one tries again.
void TForm6::Timer1Timer() {
    if (Data == nullptr || busy_.Busy()) return;
    if (!LinkReadyOrReport()) return;
    BusyGuard::Scope busy(busy_);

    // ReadInput takes the address from this copy, so it must be refreshed before the call.
    ModuleAddressCopy = Data->ModuleAddress;
    const int input = ComboBox2->currentIndex();
    if (input < 0 || input >= kInputCount) return;
    uint8_t result = 0;
    uint8_t bytes[4] = {};
    if (!ReadInput(Data->LinkHandle, static_cast<uint8_t>(input), result, bytes)) {
        // Emptied so that an old value is not taken for a live one.
        Edit3->clear();
        StatusResult(result);
        return;
    }
    float reading = static_cast<float>(DecodeValue(bytes[0], bytes[1], bytes[2], bytes[3]));
    // The low seven bits of the last byte give the number of decimals to show; the top bit is
    // masked off. For example 0x83 gives 3.
    int decimals = bytes[3] & 0x7F;
    // The range chosen in the list decides the unit shown: 0.0195 with 4 decimals becomes 19.5
    // with 1 decimal.
    if (ComboBox1->currentIndex() == 1) {
        reading *= kMilliPerUnit;
        // Fewer than three decimals in amperes leave none in milliamperes.
        decimals = std::max(decimals - kMilliDecimals, 0);
    }
    Edit3->setText(QString::fromStdString(platform::FormatFixed(
        reading, kFormatPrecision, decimals, platform::LocaleDecimalSeparator())));
}
