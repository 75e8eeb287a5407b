/*
 * Runs the trend page: it starts and stops the sampling, takes in the readings and keeps the plot,
 * statistics, alarms, recording and state line in step. Start posts a SamplingPlan to the link's
 * worker, whose signals come back to Started, Arrived and Stopped. Arrived puts the samples into
 * store_, which view_ draws from, has alarms_ judge them and passes the readings to recording_.
 * The generation number ties readings to the trend they were sampled for, so Clear can begin a new
 * one while old readings are still on their way. Sampling is restarted when a change of lanes or
 * watches alters whether the digital word is needed.
 */
#include "studio/TrendPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "studio/AlarmList.h"
#include "studio/InputRange.h"
#include "studio/LocaleNumber.h"
#include "studio/ModuleSessions.h"
#include "studio/TrendAlarms.h"
#include "studio/TrendExport.h"
#include "studio/TrendLimitsDialog.h"

namespace studio {

// The child widgets and alarms_ must exist before the signals are connected and before ShowMarkers
// and ShowState run at the end, because those write to the labels, the buttons and the table.
TrendPage::TrendPage(StudioLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("TrendPage"));
    // A stand-by unit for each input until Started brings the configured ones.
    units_.fill("V");
    view_ = new TrendView(store_, this);
    // The widgets are made in the order the keyboard visits them.
    QHBoxLayout* inputs = MakeInputs();
    QHBoxLayout* controls = MakeControls();
    CursorLabel = new QLabel(this);
    CursorLabel->setObjectName(QStringLiteral("Cursor"));
    CursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CursorLabel->setWordWrap(true);
    MarkerLabel = new QLabel(this);
    MarkerLabel->setObjectName(QStringLiteral("Markers"));
    MarkerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("State"));
    StatsTable = new TrendStatsTable(this);
    AlarmPanel = new AlarmList(this);
    alarms_ = new TrendAlarms(*AlarmPanel, this);
    // The view gets a pointer to the limits that alarms_ holds, so alarms_ must stay alive as long
    // as the view draws, and a change of limits needs only a repaint.
    view_->SetLimits(&alarms_->Limits());

    // The plot's own keys, said where they are used; Alt+A takes the keyboard to it.
    auto* plotLabel =
        new QLabel(QStringLiteral("Gr&af: posun šipkami nebo tažením, zvětšení +/− nebo kolečkem, "
                                  "kurzor Ctrl+šipkami nebo kliknutím, Home vše, End nejnovější; "
                                  "značka A klávesou A u kurzoru nebo Ctrl+kliknutím, B klávesou B "
                                  "nebo Shift+kliknutím, tažením se posunou, Delete je zruší"),
                   this);
    plotLabel->setObjectName(QStringLiteral("PlotKeys"));
    plotLabel->setWordWrap(true);
    plotLabel->setBuddy(view_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(inputs);
    layout->addLayout(controls);
    layout->addWidget(plotLabel);
    layout->addWidget(view_, 1);
    layout->addWidget(CursorLabel);
    layout->addWidget(MarkerLabel);
    // The statistics with the alarm list beside them, of one height.
    auto* tables = new QHBoxLayout;
    tables->addWidget(StatsTable, 3);
    tables->addWidget(AlarmPanel, 2);
    AlarmPanel->setFixedHeight(StatsTable->maximumHeight());
    layout->addLayout(tables);
    layout->addWidget(StateLabel);
    HearTheLink();
    connect(view_, &TrendView::CursorMoved, this, &TrendPage::ShowCursor);
    // The statistics are computed from the view, so they are refreshed whenever it reports a
    // redraw.
    connect(view_, &TrendView::Redrawn, this, &TrendPage::ShowStats);
    connect(view_, &TrendView::MarkersMoved, this, &TrendPage::ShowMarkers);
    connect(AlarmPanel, &AlarmList::Changed, this, &TrendPage::ShowAlarms);
    connect(alarms_, &TrendAlarms::LogFailed, this, [this](const QString& why) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Záznam alarmů"), why,
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("AlarmLogNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so readings go on being handled while the notice is shown; the
        // box deletes itself when closed.
        box->open();
    });
    ShowMarkers();
    ShowState();
}

QHBoxLayout* TrendPage::MakeInputs() {
    auto* inputs = new QHBoxLayout;
    for (int input = 0; input < kTrendInputs; ++input) {
        auto* box = new QCheckBox(QStringLiteral("AIN&%1").arg(input), this);
        box->setObjectName(QStringLiteral("Input%1").arg(input));
        box->setChecked(true);
        QPixmap swatch(12, 12);
        swatch.fill(
            TrendView::InputColour(input, palette().color(QPalette::Window).lightness() < 128));
        box->setIcon(QIcon(swatch));
        // Connected after setChecked(true), because the handler calls ShowStats and the statistics
        // table is not made until MakeInputs has returned. The input number is captured by value,
        // as the loop variable is gone when the box is clicked.
        connect(box, &QCheckBox::toggled, this, [this, input](bool on) {
            view_->SetInputShown(input, on);
            ShowStats();
        });
        InputBoxes[input] = box;
        inputs->addWidget(box);
    }
    inputs->addSpacing(12);
    auto* lanesLabel = new QLabel(QStringLiteral("&Digitální vstupy:"), this);
    LanesEdit = new QLineEdit(this);
    LanesEdit->setObjectName(QStringLiteral("Lanes"));
    LanesEdit->setPlaceholderText(QStringLiteral("např. 0-3, 8"));
    LanesEdit->setToolTip(QStringLiteral("Čísla vstupů DIN0–DIN31 nebo rozsahy, oddělené čárkou"));
    lanesLabel->setBuddy(LanesEdit);
    // editingFinished comes on Enter or when the field loses focus, so a half-typed range such as
    // "0-" is not judged at every key.
    connect(LanesEdit, &QLineEdit::editingFinished, this, &TrendPage::LanesEdited);
    inputs->addWidget(lanesLabel);
    inputs->addWidget(LanesEdit, 1);
    return inputs;
}

QHBoxLayout* TrendPage::MakeControls() {
    auto* controls = new QHBoxLayout;
    StartButton = new QPushButton(QStringLiteral("S&pustit"), this);
    StartButton->setObjectName(QStringLiteral("Start"));
    // One button does both jobs; running_ decides at the time of the click, and ShowState changes
    // the caption to match.
    connect(StartButton, &QPushButton::clicked, this, [this] { running_ ? Pause() : Start(); });
    ClearButton = new QPushButton(QStringLiteral("&Vymazat"), this);
    ClearButton->setObjectName(QStringLiteral("Clear"));
    connect(ClearButton, &QPushButton::clicked, this, &TrendPage::Clear);
    auto* intervalLabel = new QLabel(QStringLiteral("&Interval:"), this);
    IntervalSpin = new QSpinBox(this);
    IntervalSpin->setObjectName(QStringLiteral("Interval"));
    // From 0 to one hour. Qt shows the special text in place of the minimum, so 0 reads as "as
    // fast as possible".
    IntervalSpin->setRange(0, 3600000);
    IntervalSpin->setSingleStep(100);
    IntervalSpin->setSuffix(QStringLiteral(" ms"));
    IntervalSpin->setSpecialValueText(QStringLiteral("co nejrychleji"));
    intervalLabel->setBuddy(IntervalSpin);
    auto* scaleLabel = new QLabel(QStringLiteral("Měřítk&o:"), this);
    ScaleCombo = new QComboBox(this);
    ScaleCombo->setObjectName(QStringLiteral("Scale"));
    ScaleCombo->addItems({QStringLiteral("automatické"), QStringLiteral("celý rozsah vstupu")});
    scaleLabel->setBuddy(ScaleCombo);
    // Item 0 is the automatic scale, item 1 the full range of the input; SaveChoices stores the
    // same index.
    connect(ScaleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { view_->SetAutoscale(index == 0); });
    controls->addWidget(StartButton);
    controls->addWidget(ClearButton);
    controls->addWidget(intervalLabel);
    controls->addWidget(IntervalSpin);
    controls->addWidget(scaleLabel);
    controls->addWidget(ScaleCombo);
    LimitsButton = new QPushButton(QStringLiteral("Limit&y a hlídání…"), this);
    LimitsButton->setObjectName(QStringLiteral("Limits"));
    connect(LimitsButton, &QPushButton::clicked, this, &TrendPage::ChooseLimits);
    ClearMarkersButton = new QPushButton(QStringLiteral("Zrušit zna&čky"), this);
    ClearMarkersButton->setObjectName(QStringLiteral("ClearMarkers"));
    connect(ClearMarkersButton, &QPushButton::clicked, this, [this] { view_->ClearMarkers(); });
    controls->addWidget(LimitsButton);
    controls->addWidget(ClearMarkersButton);
    controls->addStretch();
    AddFileButtons(*controls);
    return controls;
}

void TrendPage::AddFileButtons(QHBoxLayout& controls) {
    RecordButton = new QPushButton(QStringLiteral("&Záznam CSV…"), this);
    RecordButton->setObjectName(QStringLiteral("Record"));
    connect(RecordButton, &QPushButton::clicked, this, &TrendPage::ChooseRecording);
    PngButton = new QPushButton(QStringLiteral("Export P&NG…"), this);
    PngButton->setObjectName(QStringLiteral("ExportPng"));
    connect(PngButton, &QPushButton::clicked, this, [this] { ChooseExport(false); });
    SvgButton = new QPushButton(QStringLiteral("Export SV&G…"), this);
    SvgButton->setObjectName(QStringLiteral("ExportSvg"));
    connect(SvgButton, &QPushButton::clicked, this, [this] { ChooseExport(true); });
    controls.addWidget(RecordButton);
    controls.addWidget(PngButton);
    controls.addWidget(SvgButton);
}

// Ties the page to the worker's signals. The lambdas have the page as their context object, so Qt
// drops those connections when the page is destroyed.
void TrendPage::HearTheLink() {
    LinkWorker* worker = link_.Worker();
    connect(worker, &LinkWorker::SamplingStarted, this, &TrendPage::Started);
    connect(worker, &LinkWorker::SamplingStopped, this, &TrendPage::Stopped);
    connect(worker, &LinkWorker::Readings, this, &TrendPage::Arrived);
    // Only the text is kept here. ShowState shows lostError_ together with lostSince_, so a failed
    // pass becomes visible once the link is reported lost.
    connect(worker, &LinkWorker::PassFailed, this, [this](const QString& text) {
        lostError_ = text;
        ShowState();
    });
    connect(worker, &LinkWorker::LinkLost, this,
            [this](const QString& text, const QDateTime& since) {
                lostSince_ = QStringLiteral("spojení ztraceno od %1")
                                 .arg(since.toString(QStringLiteral("HH:mm:ss")));
                lostError_ = text;
                ShowState();
            });
    // The recording's and the exports' titles name the module linked.
    connect(worker, &LinkWorker::Opened, this, [this](const LinkState& state) {
        module_.Identity = state.Identity.toStdString();
        module_.Address = state.Address;
    });
    // The link answers again: both parts of the loss message go, while lastError_ stays.
    connect(worker, &LinkWorker::LinkAnswers, this, [this] {
        lostSince_.clear();
        lostError_.clear();
        ShowState();
    });
}

TrendPage::~TrendPage() {
    // The child widgets still exist at this point, since QWidget deletes them after this body;
    // StopRecording can therefore still set the button and the state label.
    StopRecording();
}

void TrendPage::LinkChanged(bool open) {
    linkOpen_ = open;
    lostSince_.clear();
    lostError_.clear();
    // A closed link ends the run on the page's side, with no stop posted to the worker. An opened
    // link does not start sampling by itself.
    if (!open) running_ = false;
    ShowState();
}

// Starts or resumes sampling with what the controls say now. It does nothing without a link, and
// with an invalid lane list it only reports the error.
void TrendPage::Start() {
    if (!linkOpen_) return;
    std::vector<int> lanes;
    if (!ParseLanes(LanesEdit->text(), lanes)) {
        lastError_ = QStringLiteral("Neplatný seznam digitálních vstupů");
        ShowState();
        return;
    }
    view_->SetLanes(lanes);
    // Time 0 is taken once per trend. After a pause the same origin goes into the new plan, so the
    // resumed run continues on the old time axis; only Clear makes the next Start take a new one.
    if (!haveOrigin_) {
        origin_ = std::chrono::steady_clock::now();
        haveOrigin_ = true;
    }
    SamplingPlan plan;
    plan.IntervalMs = IntervalSpin->value();
    plan.Din = ReadsDin(lanes);
    plan.Origin = origin_;
    // The readings carry this number back, and Arrived drops those whose number is no longer
    // current.
    plan.Generation = generation_;
    running_ = true;
    lastError_.clear();
    ShowState();
    // The plan is captured by value, because the local one is gone once Start returns.
    link_.Post([plan](LinkWorker& worker) { worker.StartSampling(plan); });
}

// running_ changes at once, before the worker has stopped. Readings of the same generation that
// still arrive are stored and judged as usual.
void TrendPage::Pause() {
    running_ = false;
    ShowState();
    link_.Post([](LinkWorker& worker) { worker.StopSampling(); });
}

// Empties the store and begins a new trend. The generation must go up before Start is called
// below, since Start copies it into the plan; readings of the old trend are then recognised and
// dropped.
void TrendPage::Clear() {
    store_.Clear();
    haveOrigin_ = false;
    haveZero_ = false;
    ++generation_;
    sampledSeconds_ = 0;
    sampledIntervals_ = 0;
    runHasSample_ = false;
    // A new trend's first sample is judged as the first: no change before it.
    alarms_->Reset();
    // The cursor read a sample that is gone.
    view_->ClearCursor();
    if (running_) {
        // The running sampling keeps its time 0; a fresh one starts from now.
        Pause();
        Start();
    }
    view_->SetFollowing(true);
    view_->update();
    ShowState();
}

void TrendPage::Started(const QVector<int>& configs) {
    // A new run: the time since the last sample of the one before is a pause.
    runHasSample_ = false;
    std::array<QString, kTrendInputs> units;
    std::array<ValueRange, kTrendInputs> ranges;
    // configs may hold fewer entries than there are inputs. The inputs left over keep their
    // earlier text in units_, while the view gets an empty unit for them.
    for (int input = 0; input < kTrendInputs && input < configs.size(); ++input) {
        const auto config = static_cast<uint8_t>(configs[input]);
        units_[input] = rqlink::AinUnitText(config);
        units[input] = QString::fromLatin1(units_[input]);
        ranges[input] = FullRange(config);
    }
    view_->SetUnits(units, ranges);
    alarms_->SetUnits(units_);
    ShowState();
}

void TrendPage::Stopped(const QString& why) {
    running_ = false;
    // An empty reason means a stop without an error, and an earlier error stays on display.
    if (!why.isEmpty()) lastError_ = why;
    ShowState();
}

// Takes in a batch of readings. Each one is turned into a sample and checked against the
// generation, then stored and judged, or marked as a gap, and passed to the recording. The file is
// flushed and the displays are refreshed once per batch, not once per reading.
void TrendPage::Arrived(const QVector<TrendReading>& readings) {
    bool alarmsMoved = false;
    for (const TrendReading& reading : readings) {
        std::vector<AlarmEvent> raised;
        Sample sample;
        sample.Time = reading.Time;
        for (int input = 0; input < kTrendInputs; ++input) {
            sample.Ain[input] = reading.Ain[input].Value;
            sample.Decimals[input] = static_cast<int8_t>(reading.Ain[input].Decimals);
        }
        sample.Din = reading.Din;
        sample.DinRead = reading.DinRead;
        // A pass of a trend cleared while it was on its way.
        if (reading.Generation != generation_) continue;
        if (!haveZero_) {
            haveZero_ = true;
            // The wall-clock moment of time 0, worked back from the first reading accepted: one
            // taken at 1 000 000 ms with Time 2.5 s gives 997 500 ms. Title hands it to the
            // exports.
            zeroMillis_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                              reading.Moment.time_since_epoch())
                              .count() -
                          std::llround(reading.Time * 1000);
        }
        if (reading.Gap) {
            // Nothing was sampled across a gap: the rate counts none of its time.
            store_.MarkGap();
            runHasSample_ = false;
        } else {
            store_.Append(sample);
            // The rate counts intervals between neighbouring samples of one run. Samples at 1.0,
            // 1.5 and 2.0 s give 1.0 s and 2 intervals, so 2.0 samples per second. The first
            // sample of a run or after a gap only sets runLastTime_, and a time that does not
            // advance adds nothing.
            if (runHasSample_ && sample.Time > runLastTime_) {
                sampledSeconds_ += sample.Time - runLastTime_;
                ++sampledIntervals_;
            }
            runHasSample_ = true;
            runLastTime_ = sample.Time;
            // Every sample is judged: one that comes back inside its band changes the look.
            raised = alarms_->Judge(sample, reading.Moment);
            alarmsMoved = true;
        }
        // Gaps are passed on as well as samples; for a gap, raised is empty and no alarm line
        // follows.
        recording_.Write(reading);
        // An alarm beside the row that raised it, as a comment line that readers of the
        // columns skip.
        for (const AlarmEvent& event : raised)
            recording_.WriteLine("# alarm," + AlarmFileLine(event));
    }
    if (alarmsMoved) ShowAlarms();
    // Checked after the whole batch has been written, so a failure is reported once for the batch.
    if (!recording_.Flush()) RecordingFailed();
    view_->SamplesAdded();
    ShowState();
    // The count is that of the batch received, including gaps and readings dropped for an old
    // generation.
    emit SamplesArrived(readings.size());
}

void TrendPage::RecordingFailed() {
    // The first failed write ends the recording; the file keeps its whole rows only.
    const QString why = QStringLiteral("Záznam do %1 ukončen: %2; v souboru je %3 celých řádků.")
                            .arg(recording_.Path(), recording_.Failure())
                            .arg(recording_.Rows());
    StopRecording();
    lastError_ = why;
    ShowState();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Záznam CSV"), why,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("RecordingNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Ends a recording in progress before it opens the new file. On failure it returns false with the
// text in `error`, and the button keeps its starting caption.
bool TrendPage::StartRecording(const QString& path, QString& error) {
    StopRecording();
    if (!recording_.Start(path, units_, module_, error)) return false;
    RecordButton->setText(QStringLiteral("Ukončit &záznam"));
    ShowState();
    return true;
}

void TrendPage::StopRecording() {
    // A recording ended by a failed write is closed already; its button comes back too.
    recording_.Stop();
    if (RecordButton != nullptr) RecordButton->setText(QStringLiteral("&Záznam CSV…"));
    ShowState();
}

void TrendPage::ChooseRecording() {
    // The same button ends a running recording, without asking for a file.
    if (Recording()) return StopRecording();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Záznam do CSV"),
                                                      QString(), QStringLiteral("CSV (*.csv)"));
    // A cancelled file dialog returns an empty path.
    if (path.isEmpty()) return;
    QString error;
    if (!StartRecording(path, error)) {
        lastError_ = error;
        ShowState();
    }
}

ExportTitle TrendPage::Title() const {
    ExportTitle title;
    title.Module = module_;
    // False until the first reading of a trend and again after Clear; ZeroMillis means something
    // only when this is true.
    title.HasZero = haveZero_;
    title.ZeroMillis = zeroMillis_;
    return title;
}

bool TrendPage::ExportPng(const QString& path) const {
    // The studio:: prefix is needed: inside the class the member of the same name hides the free
    // function.
    return studio::ExportPng(*view_, Title(), path);
}

bool TrendPage::ExportSvg(const QString& path) const {
    return studio::ExportSvg(*view_, Title(), path);
}

void TrendPage::ChooseExport(bool svg) {
    const QString path = AskExportPath(this, svg);
    if (path.isEmpty()) return;
    if (!(svg ? ExportSvg(path) : ExportPng(path))) {
        lastError_ = QStringLiteral("Soubor %1 nelze zapsat").arg(path);
        ShowState();
    }
}

// Writes the page's choices under the keys RestoreChoices reads. The shown inputs become one
// character each, so with AIN2 hidden the text begins "110".
void TrendPage::SaveChoices(ModuleSession& settings) const {
    QString shown;
    for (int input = 0; input < kTrendInputs; ++input)
        shown += InputBoxes[input]->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    settings.setValue(QStringLiteral("trend/inputs"), shown);
    settings.setValue(QStringLiteral("trend/lanes"), LanesEdit->text());
    settings.setValue(QStringLiteral("trend/interval"), IntervalSpin->value());
    settings.setValue(QStringLiteral("trend/scale"), ScaleCombo->currentIndex());
    alarms_->Save(settings);
    // The markers as times of the trend, every digit kept; an absent one as an empty text.
    const TrendMarkers& markers = view_->Markers();
    settings.setValue(QStringLiteral("trend/markerA"),
                      markers.A ? QString::fromStdString(BoundText(*markers.A)) : QString());
    settings.setValue(QStringLiteral("trend/markerB"),
                      markers.B ? QString::fromStdString(BoundText(*markers.B)) : QString());
}

// Takes back what SaveChoices wrote. Settings without these keys leave the input boxes as they
// are, but give no lanes, interval 0 and the automatic scale.
void TrendPage::RestoreChoices(ModuleSession& settings) {
    const QString shown = settings.value(QStringLiteral("trend/inputs")).toString();
    // A shorter text leaves the remaining boxes alone. setChecked emits toggled when the state
    // changes, and that handler passes the choice to the view.
    for (int input = 0; input < kTrendInputs && input < shown.size(); ++input)
        InputBoxes[input]->setChecked(shown[input] == QLatin1Char('1'));
    std::vector<int> lanes;
    const QString typed = settings.value(QStringLiteral("trend/lanes")).toString();
    if (ParseLanes(typed, lanes)) {
        LanesEdit->setText(typed);
        view_->SetLanes(lanes);
    }
    IntervalSpin->setValue(settings.value(QStringLiteral("trend/interval"), 0).toInt());
    // Any stored number other than 1 falls back to the automatic scale, so the combo always gets a
    // valid index.
    ScaleCombo->setCurrentIndex(settings.value(QStringLiteral("trend/scale"), 0).toInt() == 1 ? 1
                                                                                              : 0);
    const bool readDin = ReadsDin(view_->Lanes());
    alarms_->Restore(settings);
    TrendMarkers markers;
    const auto time = [&](const char* key) -> std::optional<double> {
        bool ok = false;
        const double value = settings.value(QLatin1String(key)).toString().toDouble(&ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    };
    markers.A = time("trend/markerA");
    markers.B = time("trend/markerB");
    view_->SetMarkers(markers);
    ShowAlarms();
    // Watches that ask for the digital word (or no longer do) while sampling.
    if (running_ && ReadsDin(view_->Lanes()) != readDin) {
        Pause();
        Start();
    }
}

void TrendPage::SetLimits(const TrendLimits& limits) {
    // Must be read before the limits change, because ReadsDin looks at the limits in force. With
    // no lane shown, setting the first watch turns the answer from false to true and sampling
    // restarts; with a lane shown it stays true and the run goes on.
    const bool readDin = ReadsDin(view_->Lanes());
    alarms_->SetLimits(limits);
    view_->update();
    ShowAlarms();
    if (running_ && ReadsDin(view_->Lanes()) != readDin) {
        Pause();
        Start();
    }
}

const TrendLimits& TrendPage::Limits() const {
    return alarms_->Limits();
}

void TrendPage::ChooseLimits() {
    std::array<QString, kTrendInputs> units;
    for (int input = 0; input < kTrendInputs; ++input) units[input] = view_->Unit(input);
    TrendLimitsDialog dialog(alarms_->Limits(), units, this);
    // exec runs its own event loop, so readings are still taken in while the dialog is open; the
    // old limits apply until SetLimits is called.
    if (dialog.exec() != QDialog::Accepted) return;
    TrendLimits limits;
    QString error;
    // Accept has already checked the same fields; this second call fetches the values.
    if (dialog.Chosen(limits, error)) SetLimits(limits);
}

void TrendPage::SetModule(const QString& description) {
    alarms_->SetModule(description);
}

// Either reason is enough to read the digital word: a lane shown or a change watched. Callers
// compare the answer before and after a change to see whether a new plan is needed.
bool TrendPage::ReadsDin(const std::vector<int>& lanes) const {
    return !lanes.empty() || alarms_->Limits().WatchesDin();
}

void TrendPage::ShowMarkers() {
    const TrendMarkers& markers = view_->Markers();
    ClearMarkersButton->setEnabled(markers.Any());
    const auto at = [](const std::optional<double>& time) {
        return time ? QStringLiteral("%1 s").arg(LocaleNumber(*time, 'f', 3)) : QStringLiteral("–");
    };
    if (!markers.Any()) {
        MarkerLabel->setText(QStringLiteral("Značky: žádné"));
    } else if (!markers.Both()) {
        MarkerLabel->setText(
            QStringLiteral("Značky: A %1, B %2").arg(at(markers.A), at(markers.B)));
    } else {
        // The difference is B minus A with its sign: A at 8 s and B at 5 s show −3 s.
        MarkerLabel->setText(
            QStringLiteral("Značky: A %1, B %2, Δt = %3 s – statistiky mezi značkami")
                .arg(at(markers.A), at(markers.B), LocaleNumber(*markers.B - *markers.A, 'f', 3)));
    }
    // The statistics depend on the markers, so they are refreshed with them.
    ShowStats();
}

// Passes the current alarm state to the table for the analog inputs and to the view for the lanes,
// then redraws the statistics.
void TrendPage::ShowAlarms() {
    StatsTable->SetAlarmed(alarms_->AlarmedAin());
    view_->SetAlarmedLanes(alarms_->AlarmedDin());
    ShowStats();
}

// Reads a list such as "8, 0-3, 2" into 0, 1, 2, 3, 8: sorted and without duplicates, because
// numbers are first ticked off in `chosen`. Empty text is valid and means no lanes. On failure it
// returns false with `lanes` empty.
bool TrendPage::ParseLanes(const QString& text, std::vector<int>& lanes) {
    lanes.clear();
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // One number or a range, with spaces allowed around each number. Two digits at most, so toInt
    // cannot overflow.
    static const QRegularExpression item(
        QStringLiteral("^\\s*(\\d{1,2})\\s*(?:-\\s*(\\d{1,2})\\s*)?$"));
    std::array<bool, kTrendLanes> chosen{};
    for (const QString& part : parts) {
        if (part.trimmed().isEmpty()) continue;
        const QRegularExpressionMatch match = item.match(part);
        if (!match.hasMatch()) return false;
        const int first = match.captured(1).toInt();
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        // Refuses reversed ranges such as "3-1" and keeps the index into `chosen` in bounds; as
        // first is not above last, checking last is enough.
        if (first > last || last >= kTrendLanes) return false;
        for (int lane = first; lane <= last; ++lane) chosen[lane] = true;
    }
    for (int lane = 0; lane < kTrendLanes; ++lane)
        if (chosen[lane]) lanes.push_back(lane);
    return true;
}

void TrendPage::LanesEdited() {
    std::vector<int> lanes;
    // With an invalid list the view keeps its lanes and a running sampling goes on.
    if (!ParseLanes(LanesEdit->text(), lanes)) {
        lastError_ = QStringLiteral("Neplatný seznam digitálních vstupů");
        ShowState();
        return;
    }
    const bool readDin = ReadsDin(lanes);
    // Asked before SetLanes replaces the old lanes. Going from "0-3" to "0-5" needs no restart,
    // while emptying the field with no watch set does.
    const bool wasReading = ReadsDin(view_->Lanes());
    view_->SetLanes(lanes);
    // The digital word is read only while a lane is shown.
    if (running_ && readDin != wasReading) {
        Pause();
        Start();
    }
}

void TrendPage::ShowCursor() {
    CursorLabel->setText(view_->CursorReadout());
}

void TrendPage::ShowStats() {
    StatsTable->ShowStats(*view_, palette().color(QPalette::Base).lightness() < 128);
    // New samples can change what the cursor reads, so its text is renewed along with the
    // statistics.
    if (view_->HasCursor()) ShowCursor();
}

// Builds the button's caption and the whole state line afresh from the fields, so callers change
// the fields first and then call this.
void TrendPage::ShowState() {
    StartButton->setEnabled(linkOpen_);
    // One key for the button whatever it says: Alt+P starts, pauses and resumes.
    StartButton->setText(running_         ? QStringLiteral("&Pozastavit")
                         : store_.Empty() ? QStringLiteral("S&pustit")
                                          : QStringLiteral("&Pokračovat"));
    QString text;
    if (!linkOpen_) {
        text = QStringLiteral("Modul není připojen.");
    } else {
        text = running_ ? QStringLiteral("Vzorkuje se") : QStringLiteral("Zastaveno");
        if (!lostSince_.isEmpty()) {
            text += QStringLiteral(" – ") + lostSince_;
            if (!lostError_.isEmpty()) text += QStringLiteral(": ") + lostError_;
        }
    }
    text += QStringLiteral(" – vzorků: %1").arg(store_.Size());
    // Over the time sampled only: the spans of the runs, no pause among them.
    if (sampledIntervals_ > 0 && sampledSeconds_ > 0)
        text += QStringLiteral(", %1 vzorků/s")
                    .arg(LocaleNumber(static_cast<double>(sampledIntervals_) / sampledSeconds_, 'f',
                                      1));
    if (recording_.Active())
        text += QStringLiteral(" – záznam do %1 (%2 řádků)")
                    .arg(recording_.Path())
                    .arg(recording_.Rows());
    // The last error stays in the line until a Start gets past its checks and clears it.
    if (!lastError_.isEmpty()) text += QStringLiteral(" – chyba: ") + lastError_;
    StateLabel->setText(text);
}

}  // namespace studio
