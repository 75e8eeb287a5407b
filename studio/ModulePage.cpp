/*
 * Shows the open module and sends it two commands, writing the outputs and clearing the status
 * register. Two kinds of data meet here: readings the link worker delivers while its overview
 * runs, and an output word the user prepares on the lamps before it is written. Want starts and
 * stops the overview by whether the link is open and the page visible; Started then brings the
 * inputs' configuration, Arrived the readings, and Stopped the end. Handlers change the stored
 * fields first and then call the Show methods, which draw from those fields. Each command passes a
 * question, and busy_ then bars another until the worker reports back or the link changes.
 */
#include "studio/ModulePage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "link/AnalogValue.h"
#include "link/InputPlace.h"
#include "link/StatusRegister.h"
#include "service/ModuleWrite.h"
#include "studio/Lamp.h"
#include "studio/LocaleNumber.h"

namespace studio {

namespace {

// The bars' resolution: one step is a thousandth of the range, so half of it is 500.
constexpr int kBarSteps = 1000;
constexpr int kLampsPerRow = 8;

// The text can be selected with the mouse, so that a value can be copied. Callers that number
// their labels pass an empty name and set the real one afterwards.
QLabel* Value(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// "±10 V", "4–20 mA", "0–100 %", from the input's byte; empty for a code without a range.
QString RangeText(uint8_t config) {
    rqlink::AinSpan span;
    if (!rqlink::AinSpanOf(config, span)) return QStringLiteral("neznámý rozsah");
    const QString unit = QString::fromLatin1(rqlink::AinUnitText(config));
    // A range symmetrical about zero is written once with the sign; any other shows both its ends.
    if (span.Low == -span.High)
        return QStringLiteral("±%1 %2").arg(LocaleNumber(span.High, 'g', 3), unit);
    // Three significant digits without trailing zeros: 4.0 is written "4", and 2.5 as "2,5" in a
    // Czech locale.
    return QStringLiteral("%1–%2 %3")
        .arg(LocaleNumber(span.Low, 'g', 3), LocaleNumber(span.High, 'g', 3), unit);
}

// Lists the set bits from the lowest up: the word 0x5 with "DOUT" gives "DOUT0, DOUT2". Zero gives
// an empty text, which AskWriteOutputs replaces with words of its own.
QString Names(uint32_t word, const char* prefix) {
    QStringList names;
    for (int bit = 0; bit < kSignalCount; ++bit)
        if ((word >> bit) & 1u) names << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(bit);
    return names.join(QStringLiteral(", "));
}

// A set bit without a name is listed by its number, so that it is not left out.
QString StatusNames(uint32_t word) {
    QStringList names;
    for (int bit = 0; bit < kSignalCount; ++bit) {
        if (((word >> bit) & 1u) == 0) continue;
        names << (rqlink::StatusBitNamed(bit) ? QString::fromLatin1(rqlink::StatusBitName(bit))
                                              : QStringLiteral("bit %1").arg(bit));
    }
    return names.join(QStringLiteral(", "));
}

QString Hex(uint32_t word) {
    return QString::fromStdString(ctl::WordText(word));
}

// 32 lamps in rows of eight, signal 8r+k in row r.
QGridLayout* LampGrid(std::array<Lamp*, kSignalCount>& lamps) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    // Signal 13 comes to row 1, column 5.
    for (int i = 0; i < kSignalCount; ++i)
        grid->addWidget(lamps[static_cast<std::size_t>(i)], i / kLampsPerRow, i % kLampsPerRow);
    return grid;
}

}  // namespace

// The worker's signals are connected once the widgets they fill exist, and LinkGone at the end
// gives the page its look without a link.
ModulePage::ModulePage(StudioLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("ModulePage"));

    auto* identity = new QGroupBox(this);
    identity->setObjectName(QStringLiteral("ModuleIdentity"));
    auto* facts = new QGridLayout(identity);
    IdentityValue = Value("ModuleIdentityValue", identity);
    AddressValue = Value("ModuleAddressValue", identity);
    SpeedValue = Value("ModuleSpeedValue", identity);
    HealthValue = Value("ModuleHealthValue", identity);
    HealthValue->setWordWrap(true);
    // The module, its address and speed on one line, the link's health under them.
    int column = 0;
    // Each turn takes two columns, captions in 0, 2 and 4 and values in 1, 3 and 5, so `column`
    // ends at 6.
    for (const auto& [title, value] : {std::pair<const char*, QLabel*>{"Modul:", IdentityValue},
                                       {"Adresa:", AddressValue},
                                       {"Rychlost:", SpeedValue}}) {
        auto* caption = new QLabel(QString::fromUtf8(title), identity);
        // A gap before each caption but the first.
        if (column > 0) caption->setContentsMargins(16, 0, 0, 0);
        facts->addWidget(caption, 0, column);
        facts->addWidget(value, 0, column + 1);
        column += 2;
    }
    facts->addWidget(new QLabel(QStringLiteral("Spojení:"), identity), 1, 0);
    // Spans columns 1 to 6. Column 6 holds nothing in the row above and takes the spare width,
    // which keeps the facts together at the left while the wrapped health text can use the full
    // line.
    facts->addWidget(HealthValue, 1, 1, 1, column);
    facts->setColumnStretch(column, 1);

    auto* analog = new QGroupBox(this);
    analog->setObjectName(QStringLiteral("AnalogInputs"));
    auto* table = new QGridLayout(analog);
    const char* headings[] = {"Analogový vstup", "Hodnota", "Rozsah", "Poloha v rozsahu", "Stav"};
    for (int column = 0; column < 5; ++column) {
        auto* heading = new QLabel(QString::fromUtf8(headings[column]), analog);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        table->addWidget(heading, 0, column);
    }
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        // Row 0 holds the headings, so input i stands in row i + 1.
        table->addWidget(new QLabel(QStringLiteral("AIN%1").arg(i), analog), i + 1, 0);
        AinValues[n] = Value("", analog);
        AinValues[n]->setObjectName(QStringLiteral("AinValue%1").arg(i));
        AinValues[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for a long reading is kept from the start, so that the columns beside it do not
        // move as digits come and go.
        AinValues[n]->setMinimumWidth(
            AinValues[n]->fontMetrics().horizontalAdvance(QStringLiteral("-100.000 mA")));
        QFont big = AinValues[n]->font();
        big.setBold(true);
        AinValues[n]->setFont(big);
        AinRanges[n] = Value("", analog);
        AinRanges[n]->setObjectName(QStringLiteral("AinRange%1").arg(i));
        AinBars[n] = new QProgressBar(analog);
        AinBars[n]->setObjectName(QStringLiteral("AinBar%1").arg(i));
        AinBars[n]->setRange(0, kBarSteps);
        AinBars[n]->setValue(0);
        AinBars[n]->setTextVisible(false);
        // The bar shows no text of its own; this name tells a screen reader what it measures.
        AinBars[n]->setAccessibleName(QStringLiteral("AIN%1 v rozsahu").arg(i));
        AinStates[n] = Value("", analog);
        AinStates[n]->setObjectName(QStringLiteral("AinState%1").arg(i));
        table->addWidget(AinValues[n], i + 1, 1);
        table->addWidget(AinRanges[n], i + 1, 2);
        table->addWidget(AinBars[n], i + 1, 3);
        table->addWidget(AinStates[n], i + 1, 4);
    }
    // The bars take the spare width.
    table->setColumnStretch(3, 1);

    for (int i = 0; i < kSignalCount; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        const QString number = QString::number(i);
        DinLamps[n] = new Lamp(number, QStringLiteral("DIN%1").arg(i), false, this);
        DoutLamps[n] = new Lamp(number, QStringLiteral("DOUT%1").arg(i), true, this);
        // A click changes only the word prepared here; it reaches the module through the write
        // button.
        connect(DoutLamps[n], &QAbstractButton::clicked, this, [this, i] { ToggleOutput(i); });
        const QString name =
            rqlink::StatusBitNamed(i) ? QString::fromLatin1(rqlink::StatusBitName(i)) : number;
        StatusLamps[n] = new Lamp(name, QStringLiteral("StatusBit%1").arg(i), false, this);
    }
    // Headings in bold, not group titles: the outputs' heading takes the keyboard to the
    // first output, the others reach nothing that takes it.
    const auto heading = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };
    auto* dinBox = new QVBoxLayout;
    dinBox->addWidget(heading(QStringLiteral("Digitální vstupy")));
    dinBox->addLayout(LampGrid(DinLamps));
    dinBox->addStretch();

    auto* doutBox = new QVBoxLayout;
    QLabel* doutHeading = heading(QStringLiteral("Digitální &výstupy"));
    // The caption's key takes the keyboard to the first lamp; a button as the buddy itself
    // would be clicked by it.
    auto* doutLamps = new QWidget(this);
    doutLamps->setObjectName(QStringLiteral("OutputLamps"));
    doutLamps->setLayout(LampGrid(DoutLamps));
    doutLamps->layout()->setContentsMargins(0, 0, 0, 0);
    doutLamps->setFocusProxy(DoutLamps[0]);
    // A label's key moves the keyboard only to a buddy that accepts focus. ClickFocus is enough
    // for that and adds no extra stop to the Tab order.
    doutLamps->setFocusPolicy(Qt::ClickFocus);
    doutHeading->setBuddy(doutLamps);
    doutBox->addWidget(doutHeading);
    doutBox->addWidget(doutLamps);
    OutputsNote = Value("OutputsNote", this);
    OutputsNote->setWordWrap(true);
    doutBox->addWidget(OutputsNote);
    WriteOutputsButton = new QPushButton(QStringLiteral("Zapsat výstup&y…"), this);
    WriteOutputsButton->setObjectName(QStringLiteral("WriteOutputs"));
    connect(WriteOutputsButton, &QPushButton::clicked, this, &ModulePage::AskWriteOutputs);
    doutBox->addWidget(WriteOutputsButton, 0, Qt::AlignLeft);
    doutBox->addStretch();

    auto* statusBox = new QVBoxLayout;
    statusBox->addWidget(heading(QStringLiteral("Stavový registr")));
    statusBox->addLayout(LampGrid(StatusLamps));
    ClearStatusButton = new QPushButton(QStringLiteral("Smazat stavový re&gistr…"), this);
    ClearStatusButton->setObjectName(QStringLiteral("ClearStatus"));
    connect(ClearStatusButton, &QPushButton::clicked, this, &ModulePage::AskClearStatus);
    statusBox->addWidget(ClearStatusButton, 0, Qt::AlignLeft);
    statusBox->addStretch();

    auto* signalsRow = new QHBoxLayout;
    signalsRow->addLayout(dinBox);
    signalsRow->addSpacing(16);
    signalsRow->addLayout(doutBox);
    signalsRow->addSpacing(16);
    signalsRow->addLayout(statusBox);
    signalsRow->addStretch();

    StateLabel = Value("ModuleState", this);
    StateLabel->setWordWrap(true);

    // In a scroll area: the page asks no size of the window, however small its screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ModuleScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the scroll area; without this it would keep its own size and
    // wrapped texts would not adapt.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(identity);
    layout->addWidget(analog);
    layout->addLayout(signalsRow);
    layout->addWidget(StateLabel);
    layout->addStretch();
    scroll->setWidget(body);

    // The outputs' lamps one after the other, then their button.
    for (int i = 1; i < kSignalCount; ++i)
        setTabOrder(DoutLamps[static_cast<std::size_t>(i - 1)],
                    DoutLamps[static_cast<std::size_t>(i)]);
    setTabOrder(DoutLamps[kSignalCount - 1], WriteOutputsButton);
    setTabOrder(WriteOutputsButton, ClearStatusButton);

    LinkWorker* worker = link_.Worker();
    connect(worker, &LinkWorker::OverviewStarted, this, &ModulePage::Started);
    connect(worker, &LinkWorker::OverviewRead, this, &ModulePage::Arrived);
    connect(worker, &LinkWorker::OverviewStopped, this, &ModulePage::Stopped);
    connect(worker, &LinkWorker::HealthChanged, this,
            [this](const QString& text, bool) { HealthValue->setText(text); });
    connect(worker, &LinkWorker::OutputsWritten, this,
            [this](bool ok, uint32_t word, const QString& text) {
                // busy_ is cleared when the link opens or goes, so the outcome of a command from
                // before that is ignored.
                if (!busy_) return;
                busy_ = false;
                // Only a successful write counts. After a failed one the lamps are still compared
                // with the last word that was written.
                if (ok) written_ = word;
                Say(text);
                ShowOutputs();
                ShowButtons();
                // Emitted last, when the page already shows the outcome and busy_ is down, so a
                // listener can start the next command.
                emit WriteFinished(ok);
            });
    // The status lamps are not touched here: they change with the next reading, which also shows
    // the bits the module has set again.
    connect(worker, &LinkWorker::StatusCleared, this, [this](bool ok, const QString& text) {
        if (!busy_) return;
        busy_ = false;
        Say(text);
        ShowButtons();
        emit WriteFinished(ok);
    });
    LinkGone();
}

QString ModulePage::ModuleText() const {
    return QStringLiteral("%1 na adrese %2").arg(state_.Identity).arg(state_.Address);
}

// Drops what belonged to the previous link, above all the prepared and the written word: neither
// says anything about the module now linked. Want comes last and acts only if asked_ is down, so
// LinkGone has to run between two links for the new one's overview to start.
void ModulePage::LinkOpened(const LinkState& state) {
    linkOpen_ = true;
    state_ = state;
    IdentityValue->setText(state.Identity);
    AddressValue->setText(QString::number(state.Address));
    SpeedValue->setText(QStringLiteral("%1 Bd").arg(state.BaudRate));
    reading_.reset();
    configs_.clear();
    written_.reset();
    pendingSet_ = false;
    pending_ = 0;
    busy_ = false;
    Say(QString());
    ShowInputs();
    ShowOutputs();
    ShowButtons();
    Want();
}

void ModulePage::LinkGone() {
    linkOpen_ = false;
    // The worker stopped the overview with the link.
    asked_ = false;
    watching_ = false;
    busy_ = false;
    IdentityValue->setText(QStringLiteral("nepřipojeno"));
    AddressValue->clear();
    SpeedValue->clear();
    // Dropped at once, so that old values do not pass for live ones. The prepared word stays in
    // its field, but ShowOutputs shows no note on it without a link, and LinkOpened resets it.
    reading_.reset();
    ShowInputs();
    ShowOutputs();
    ShowButtons();
}

void ModulePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Want();
}

void ModulePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Want();
}

// Live while the link is open and the page is seen: a page nobody looks at leaves the line to
// the others.
void ModulePage::Want() {
    // isVisible also needs the page's parents to be shown, so a page behind another tab does not
    // count.
    const bool want = linkOpen_ && isVisible();
    if (want == asked_) return;
    // Remembers the last request, so that repeated show and hide events post nothing new and
    // starts alternate with stops.
    asked_ = want;
    if (want)
        link_.Post([](LinkWorker& w) { w.StartOverview(); });
    else
        link_.Post([](LinkWorker& w) { w.StopOverview(); });
}

// A start reported after the page stopped wanting it is dropped. A word the user has begun to
// change survives a restart of the overview, for instance after the page was hidden. Otherwise,
// with 0x3 last written and 0x1 as the power-on state, the prepared word becomes 0x3, and 0x1 if
// nothing was written over this link.
void ModulePage::Started(const QVector<int>& configs, int measured, uint32_t initial) {
    if (!asked_) return;
    watching_ = true;
    configs_ = configs;
    measured_ = measured;
    initial_ = initial;
    // Until the user sets it, the pending word is the last written, else the state the
    // outputs take at power-on: the module cannot tell their state now.
    if (!pendingSet_) pending_ = written_.value_or(initial);
    ShowInputs();
    ShowOutputs();
    ShowButtons();
}

// An empty reason is an ordinary stop, after which Want alone decides about the next start.
void ModulePage::Stopped(const QString& why) {
    watching_ = false;
    // A start that could not read the inputs' configuration: said, and tried again a while
    // later while the page is still seen and the link open (a module that answers again).
    if (!why.isEmpty()) {
        // Without this Want would see its request as already made and the retry would do nothing.
        asked_ = false;
        Say(why);
        // Want checks the link and the visibility again when the timer fires. The timer is tied to
        // the page, so it does not fire into a page already destroyed.
        QTimer::singleShot(kRetryStart, this, &ModulePage::Want);
    }
}

void ModulePage::Arrived(const OverviewReading& reading) {
    // A reading still on its way when the overview stopped is not shown.
    if (!watching_) return;
    reading_ = reading;
    ShowInputs();
    // A failed read is said until a read answers; what a write said stays meanwhile.
    if (!reading.Failure.isEmpty()) {
        Say(QStringLiteral("Poslední čtení selhalo – %1").arg(reading.Failure));
        // Set after Say, which clears it.
        failureSaid_ = true;
    } else if (failureSaid_) {
        // Reached only while the failure is the last thing said; a write's message has cleared the
        // flag and stays.
        Say(QString());
    }
}

// Redraws the inputs and the status bits from the fields, including the case of no reading yet. An
// input not measured shows a dash, one read shows its value, and any other is left blank.
void ModulePage::ShowInputs() {
    const bool known = reading_.has_value();
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        // configs_ is empty until the overview has started; its length is checked before it is
        // indexed.
        const bool configured = configs_.size() == rqlink::kAinInputCount;
        const uint8_t config = configured ? static_cast<uint8_t>(configs_[i]) : 0;
        AinRanges[n]->setText(configured ? RangeText(config) : QString());
        // The measured inputs are the first ones: with measured_ at 4 they are AIN0 to AIN3.
        const bool measured = i < measured_;
        // AinRead has one bit for each input that was read: 0x5 means that AIN0 and AIN2 have a
        // value here. `known` comes first, since reading_ must not be dereferenced while it is
        // empty.
        const bool has = known && measured && ((reading_->AinRead >> i) & 1u) != 0;
        QString state;
        int bar = 0;
        // Starts from normal weight each time, so that bold from an earlier reading does not
        // remain.
        QFont font = AinStates[n]->font();
        font.setBold(false);
        if (configured && !measured) {
            AinValues[n]->setText(QStringLiteral("—"));
            state = QStringLiteral("neměří se");
        } else if (has) {
            const rqlink::AinValue& value = reading_->Ain[n];
            const QString unit = QString::fromLatin1(rqlink::AinUnitText(config));
            // A no-break space keeps the unit on the same line as its number.
            AinValues[n]->setText(LocaleNumber(value.Value, 'f', value.Decimals) + QChar(0x00a0) +
                                  unit);
            rqlink::AinSpan span;
            // A code without a range still shows its value, but the bar stays at zero and the
            // state empty.
            if (rqlink::AinSpanOf(config, span)) {
                // Adding a half makes the cast round to the nearest step: a share of 0.1237 gives
                // 123.7, then 124.2, which is cut to 124.
                bar = static_cast<int>(rqlink::ShareOfRange(span, value.Value) * kBarSteps + 0.5);
                switch (rqlink::PlaceIn(span, value.Value)) {
                    case rqlink::InputPlace::Inside:
                        state = QStringLiteral("v rozsahu");
                        break;
                    case rqlink::InputPlace::AtEnd:
                        state = QStringLiteral("na konci rozsahu");
                        font.setBold(true);
                        break;
                    case rqlink::InputPlace::Outside:
                        state = QStringLiteral("mimo rozsah");
                        font.setBold(true);
                        break;
                }
            }
        } else {
            AinValues[n]->setText(QString());
        }
        AinStates[n]->setText(state);
        AinStates[n]->setFont(font);
        AinBars[n]->setValue(bar);
        // A disabled bar tells a missing value from one at the very start of the range, as both
        // stand at zero.
        AinBars[n]->setEnabled(has);
    }
    for (int i = 0; i < kSignalCount; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        // The first argument is the bit and the second whether it was read at all, so that an
        // unread signal can be told from one that is off.
        DinLamps[n]->Show(known && ((reading_->Din >> i) & 1u) != 0, known && reading_->DinRead);
        StatusLamps[n]->Show(known && ((reading_->Status >> i) & 1u) != 0,
                             known && reading_->StatusRead);
    }
}

void ModulePage::ShowOutputs() {
    for (int i = 0; i < kSignalCount; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        const bool on = ((pending_ >> i) & 1u) != 0;
        // The lamp's state counts as known once pending_ rests on something: the user's change, a
        // started overview or a write. Before that it is just the zero LinkOpened put there.
        DoutLamps[n]->Show(on, linkOpen_ && (pendingSet_ || watching_ || written_.has_value()));
        // Rings mark outputs whose prepared state differs from the written one: with 0x6 prepared
        // and 0x3 written, outputs 0 and 2. With nothing written there is nothing to compare, and
        // no ring.
        DoutLamps[n]->SetRinged(written_.has_value() && on != (((*written_ >> i) & 1u) != 0));
    }
    if (!linkOpen_) {
        OutputsNote->clear();
        return;
    }
    QString note = QStringLiteral("K zápisu %1").arg(Hex(pending_));
    if (written_) {
        note += *written_ == pending_
                    ? QStringLiteral(", zapsáno z této stanice")
                    : QStringLiteral("; zapsáno bylo %1 (změněné výstupy v kroužku)")
                          .arg(Hex(*written_));
    } else {
        note += QStringLiteral("; stav výstupů modul nehlásí, výchozí stav po zapnutí je %1")
                    .arg(Hex(initial_));
    }
    OutputsNote->setText(note);
}

void ModulePage::ShowButtons() {
    WriteOutputsButton->setEnabled(linkOpen_ && !busy_);
    ClearStatusButton->setEnabled(linkOpen_ && !busy_);
    // The lamps stay usable while a command runs, so the next word can be prepared meanwhile; only
    // the two buttons wait.
    for (Lamp* lamp : DoutLamps) lamp->setEnabled(linkOpen_);
}

// Any message replaces the one about a failed read, so the flag falls here. Arrived raises it
// again after its own call.
void ModulePage::Say(const QString& text) {
    failureSaid_ = false;
    StateLabel->setText(text);
}

// Flips one bit of the prepared word and sends nothing: with 0x5, output 2 gives 0x1. The range
// check keeps the shift within 32 bits.
void ModulePage::ToggleOutput(int output) {
    if (!linkOpen_ || output < 0 || output >= kSignalCount) return;
    pending_ ^= 1u << output;
    // From now on Started leaves the word alone, until another link is opened.
    pendingSet_ = true;
    ShowOutputs();
}

void ModulePage::AskWriteOutputs() {
    if (!linkOpen_ || busy_) return;
    const uint32_t word = pending_;
    const QString on = Names(word, "DOUT");
    QString detail = QStringLiteral("Zapíše se všech 32 výstupů najednou, slovo %1: %2.")
                         .arg(Hex(word), on.isEmpty() ? QStringLiteral("všechny vypnuty")
                                                      : QStringLiteral("zapnuty ") + on +
                                                            QStringLiteral(", ostatní vypnuty"));
    if (written_) {
        // Exclusive or leaves the bits that differ: 0xF1 after a written 0xF0 gives 0x01, named as
        // DOUT0.
        const uint32_t changed = word ^ *written_;
        detail += changed == 0 ? QStringLiteral(" Proti poslednímu zápisu se nic nemění.")
                               : QStringLiteral(" Proti poslednímu zápisu se mění %1.")
                                     .arg(Names(changed, "DOUT"));
    } else {
        detail += QStringLiteral(
            " Modul nehlásí, které výstupy jsou teď zapnuté: každý se nastaví podle tohoto "
            "slova.");
    }
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Zapsat výstupy"),
                        QStringLiteral("Zapsat digitální výstupy modulu %1?").arg(ModuleText()),
                        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("OutputsQuestion"));
    // The question contains the identity the module reported; as plain text, signs in it that look
    // like markup are shown as they are.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail);
    QPushButton* yes = box->addButton(QStringLiteral("Z&apsat"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("OutputsYes"));
    QPushButton* no = box->addButton(QStringLiteral("&Zrušit"), QMessageBox::RejectRole);
    no->setObjectName(QStringLiteral("OutputsNo"));
    // Return as Escape: only the choice of "Zapsat" writes.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // The box is shown with open, which returns at once, so it has to outlive this method and
    // delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The word asked about is the one written, whatever is clicked meanwhile.
    connect(box, &QMessageBox::finished, this, [this, box, yes, word] {
        // The page's state may have changed while the question stood open. If no link is open by
        // then or a command is running, nothing is sent, even after a yes.
        if (box->clickedButton() != yes || !linkOpen_ || busy_) return;
        // Set before the command is posted, so the buttons are off until OutputsWritten lowers it.
        busy_ = true;
        ShowButtons();
        Say(QStringLiteral("Zapisují se výstupy %1…").arg(Hex(word)));
        link_.Post([word](LinkWorker& w) { w.WriteOutputs(word); });
    });
    box->open();
}

void ModulePage::AskClearStatus() {
    if (!linkOpen_ || busy_) return;
    QString detail;
    // The bits are named only if the last reading really included the register; otherwise the
    // question has just its general part.
    if (reading_ && reading_->StatusRead) {
        const QString set = StatusNames(reading_->Status);
        detail = set.isEmpty() ? QStringLiteral("Při posledním čtení nebyl nastaven žádný bit.")
                               : QStringLiteral("Při posledním čtení byly nastaveny: %1 (%2).")
                                     .arg(set, Hex(reading_->Status));
    }
    detail += QStringLiteral(
        " Bit, jehož příčina trvá, modul nastaví znovu; co bylo v registru, se zapíše do "
        "záznamu zápisů.");
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Smazat stavový registr"),
                        QStringLiteral("Smazat stavový registr modulu %1?").arg(ModuleText()),
                        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("ClearQuestion"));
    box->setTextFormat(Qt::PlainText);
    // The general part starts with a space to follow the first sentence; trimming removes it when
    // there is no first sentence.
    box->setInformativeText(detail.trimmed());
    QPushButton* yes = box->addButton(QStringLiteral("&Smazat"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("ClearYes"));
    QPushButton* no = box->addButton(QStringLiteral("&Zrušit"), QMessageBox::RejectRole);
    no->setObjectName(QStringLiteral("ClearNo"));
    // Here too Return and Escape both leave the module as it is.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, yes] {
        // Checked again for the same reason as in the write question: the answer may come much
        // later than the click that asked.
        if (box->clickedButton() != yes || !linkOpen_ || busy_) return;
        busy_ = true;
        ShowButtons();
        Say(QStringLiteral("Maže se stavový registr…"));
        // The outcome comes back as StatusCleared, which shows its text and frees the buttons.
        link_.Post([](LinkWorker& w) { w.ClearStatus(); });
    });
    box->open();
}

}  // namespace studio
