/*
 * Runs a loop check as a chain of requests and replies between the page and the link's thread.
 * Start checks the fields and posts Begin; Began turns the typed points into nominal values; then
 * AskPoint, MeasurePoint and Measured take turns until the last point, and Finish stores the
 * record. A run that fails or is stopped leaves through End without a record. running_ spans the
 * whole run and busy_ a single request, so a reply that comes after a stop finds running_ false
 * and is dropped. Calibrate stands outside the run but relies on the range the last run left in
 * record_.
 */
#include "studio/VerifyPage.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "link/Calibration.h"
#include "platform/LocalTime.h"
#include "service/MessageText.h"
#include "service/VerificationStore.h"
#include "studio/LocaleNumber.h"
#include "studio/VerifyJob.h"

namespace studio {

namespace {

constexpr int kDefaultSamples = 10;

// A number typed with the locale's decimal separator or with a point.
bool TypedNumber(const QString& text, double& value) {
    bool ok = false;
    // The locale is tried first: under Czech settings "0,5" is read here, while "0.5" fails and is
    // read by the second try. A failed try still overwrites value, so callers must not use it when
    // the result is false.
    value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// The record's free texts pass through here, trimmed and made printable before they are stored.
std::string Typed(const QLineEdit* edit) {
    return ctl::Printable(edit->text().trimmed().toStdString());
}

QString Signed(double value, int decimals) {
    // A value that would round to zero is made zero, so that neither sign is shown. With three
    // decimals the limit is 0.0005: -0.0004 prints as a plain zero, 0.0012 gets its plus.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    const QString text = LocaleNumber(value, 'f', decimals);
    return value > 0 ? QStringLiteral("+") + text : text;
}

QString Verdict(bool pass) {
    return pass ? QStringLiteral("VYHOVUJE") : QStringLiteral("NEVYHOVUJE");
}

}  // namespace

VerifyPage::VerifyPage(StudioLink& link, QWidget* parent)
    : QWidget(parent), link_(link), job_(new VerifyJob) {
    setObjectName(QStringLiteral("VerifyPage"));
    // Qt moves only objects without a parent, which is why job_ is created without one and deleted
    // by hand in the destructor. The page's slots run in the page's own thread, so its members
    // need no lock.
    job_->moveToThread(link.Worker()->thread());
    connect(job_, &VerifyJob::Began, this, &VerifyPage::Began);
    connect(job_, &VerifyJob::Measured, this, &VerifyPage::Measured);
    connect(job_, &VerifyJob::Calibrated, this, &VerifyPage::Calibrated);
    // With `this` as the context the lambda runs in the page's thread. The identity is kept
    // because Start splits it into the record's module name and version.
    connect(link.Worker(), &LinkWorker::Opened, this, [this](const LinkState& state) {
        open_ = true;
        identity_ = state.Identity;
        ShowState();
    });
    // Serves both a link that closes and one that never opened. open_ is cleared before End,
    // because End calls ShowState, which reads it.
    const auto gone = [this] {
        open_ = false;
        if (running_)
            End(false, QStringLiteral("Spojení s modulem skončilo; záznam nebyl uložen."));
        ShowState();
    };
    connect(link.Worker(), &LinkWorker::Closed, this, gone);
    connect(link.Worker(), &LinkWorker::OpenFailed, this, gone);

    const auto edit = [this](const char* name, const QString& text = QString()) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromUtf8(name));
        return e;
    };
    Input = new QComboBox(this);
    Input->setObjectName(QStringLiteral("Input"));
    // The item's index doubles as the input's number in Start, Finish and Calibrate, so the items
    // must stay in the order AIN0 to AIN5.
    for (int i = 0; i < 6; ++i) Input->addItem(QStringLiteral("AIN%1").arg(i));
    Points = edit("Points", QStringLiteral("0,25,50,75,100"));
    Points->setToolTip(QStringLiteral("procenta rozsahu, nebo hodnoty s jednotkou (2V,5V,9.5V)"));
    Tolerance = edit("Tolerance", LocaleNumber(0.5, 'f', 1));
    Samples = new QSpinBox(this);
    Samples->setObjectName(QStringLiteral("Samples"));
    Samples->setRange(1, 1000);
    Samples->setValue(kDefaultSamples);
    Tag = edit("Tag");
    Loop = edit("Loop");
    Description = edit("Description");
    Instrument = edit("Instrument");
    Instrument->setPlaceholderText(
        QStringLiteral("typ, výrobní číslo, calibration due RRRR-MM-DD"));
    Technician = edit("Technician");
    Company = edit("Company");
    Site = edit("Site");
    Records = edit("Records", QString::fromStdString(ctl::DefaultRecordsFolder()));

    auto* form = new QFormLayout;
    // The buddy lets Alt with the marked letter move the focus into the field. The letters after &
    // differ across the form, the buttons and the reference field; a letter used twice would make
    // the shortcut ambiguous.
    const auto addRow = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("&Vstup"), Input);
    addRow(QStringLiteral("&Body"), Points);
    addRow(QStringLiteral("Toleran&ce [% rozpětí]"), Tolerance);
    addRow(QStringLiteral("Čtení na bo&d"), Samples);
    addRow(QStringLiteral("Ta&g"), Tag);
    addRow(QStringLiteral("Smyčk&a"), Loop);
    addRow(QStringLiteral("&Popis"), Description);
    addRow(QStringLiteral("Referenční přístroj (t&yp, č., kalibrace)"), Instrument);
    addRow(QStringLiteral("Tec&hnik"), Technician);
    addRow(QStringLiteral("&Firma"), Company);
    addRow(QStringLiteral("Místo &zařízení"), Site);
    addRow(QStringLiteral("Ulo&žit záznamy do"), Records);

    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf8(name));
        return b;
    };
    AsFoundButton = button("AsFound", QStringLiteral("Jak &nalezeno"));
    AsLeftButton = button("AsLeft", QStringLiteral("Jak p&onecháno"));
    CalibrateButton = button("Calibrate", QStringLiteral("Ka&librovat"));
    StopButton = button("StopVerify", QStringLiteral("Přeruš&it (Esc)"));
    // Must follow the button's text: text with an ampersand sets a shortcut of its own, and
    // whichever is set last holds. A disabled button ignores its shortcut, so Esc acts only while
    // a run is on.
    StopButton->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(AsFoundButton, &QPushButton::clicked, this, &VerifyPage::StartAsFound);
    connect(AsLeftButton, &QPushButton::clicked, this, &VerifyPage::StartAsLeft);
    connect(CalibrateButton, &QPushButton::clicked, this, &VerifyPage::Calibrate);
    connect(StopButton, &QPushButton::clicked, this, &VerifyPage::Stop);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {AsFoundButton, CalibrateButton, AsLeftButton, StopButton})
        buttons->addWidget(b);
    buttons->addStretch();

    Prompt = new QLabel(this);
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Prompt->setWordWrap(true);
    Applied = edit("Applied");
    Applied->setPlaceholderText(
        QStringLiteral("údaj referenčního přístroje (prázdné: požadovaná hodnota)"));
    // Enter in the field measures the point.
    connect(Applied, &QLineEdit::returnPressed, this, &VerifyPage::MeasurePoint);
    auto* appliedRow = new QHBoxLayout;
    auto* appliedLabel = new QLabel(QStringLiteral("Úda&j reference"), this);
    appliedLabel->setBuddy(Applied);
    appliedRow->addWidget(appliedLabel);
    appliedRow->addWidget(Applied, 1);

    // The eight columns match the eight cells Measured builds, in the same order; change both
    // together.
    Table = new QTableWidget(0, 8, this);
    Table->setObjectName(QStringLiteral("PointsTable"));
    Table->setHorizontalHeaderLabels({QStringLiteral("bod"), QStringLiteral("přivedeno"),
                                      QStringLiteral("naměřeno"), QStringLiteral("s"),
                                      QStringLiteral("chyba"), QStringLiteral("chyba [% rozpětí]"),
                                      QStringLiteral("tolerance [%]"), QStringLiteral("výsledek")});
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->setVisible(false);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("VerifyStatus"));
    Status->setWordWrap(true);
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(Prompt);
    layout->addLayout(appliedRow);
    layout->addWidget(Table, 1);
    layout->addWidget(Status);
    // Comes last because it touches nearly all the widgets made above. With open_ still false it
    // disables the start buttons and shows that no module is connected.
    ShowState();
}

VerifyPage::~VerifyPage() {
    // The job goes in the link's thread, after whatever was posted to it.
    job_->deleteLater();
}

void VerifyPage::Start(const char* stage) {
    // The points and the tolerance are checked before anything is reset, so a typing error leaves
    // the last run's record_ and table as they were, and with them the range Calibrate needs.
    if (running_ || busy_ || !open_) return;
    std::vector<ctl::PointSpec> points;
    std::string error;
    if (!ctl::ParsePoints(Points->text().trimmed().toStdString(), points, error)) {
        Status->setText(QStringLiteral("Body: procenta rozsahu nebo hodnoty s jednotkou "
                                       "(0,25,50 nebo 2V,5V,9.5V), ne %1.")
                            .arg(QString::fromStdString(error)));
        return;
    }
    double tolerance = 0;
    // The range is written as a negated condition so that a NaN, for which each comparison is
    // false, is refused too.
    if (!TypedNumber(Tolerance->text(), tolerance) || !(tolerance > 0 && tolerance <= 100)) {
        Status->setText(QStringLiteral("Tolerance musí být více než 0 a nejvýše 100 % rozpětí."));
        return;
    }
    // A fresh record also empties Range, so Calibrate refuses until Began has read the range
    // again.
    record_ = ctl::VerificationRecord();
    record_.Input = Input->currentIndex();
    record_.Tag = Typed(Tag);
    record_.Loop = Typed(Loop);
    record_.Description = Typed(Description);
    record_.Instrument = Typed(Instrument);
    record_.InstrumentDue = ctl::DueDateIn(record_.Instrument);
    record_.Technician = Typed(Technician);
    record_.Company = Typed(Company);
    record_.Site = Typed(Site);
    // The identity as the status bar shows it: the name padded to eight, " v.", the version.
    const QString id = identity_;
    // "RQ-270   v.1.03" has its last " v." at index 8: the left part trims to "RQ-270", and the
    // text from index 11 is "1.03". Without the mark the whole identity becomes the name and the
    // version stays empty.
    const int v = id.lastIndexOf(QStringLiteral(" v."));
    record_.ModuleName = (v < 0 ? id : id.left(v)).trimmed().toStdString();
    record_.ModuleVersion = v < 0 ? std::string() : id.mid(v + 3).toStdString();
    run_ = ctl::VerifyRun();
    run_.Stage = stage;
    run_.Tolerance = tolerance;
    samples_ = Samples->value();
    nominals_.clear();
    point_ = 0;
    Table->setRowCount(0);
    // The points are resolved once the input's range is known.
    running_ = true;
    busy_ = true;
    Status->setText(QStringLiteral("Čtu rozsah vstupu…"));
    // The lambda runs in the link's thread, so it carries copies and the job's pointer rather than
    // reading the page's members.
    const int input = record_.Input;
    VerifyJob* job = job_;
    link_.Post([job, input](LinkWorker& worker) { job->Begin(worker, input); });
    // Setting this after the post is in time: Began is delivered by this thread's event loop,
    // which goes on only after Start has returned.
    pointsTyped_ = points;
    ShowState();
}

void VerifyPage::Began(bool ok, int config, int constant, const QString& link, int address,
                       const QString& text) {
    busy_ = false;
    if (!running_) return;
    if (!ok) return End(false, text);
    record_.Link = link.toStdString();
    record_.Address = address;
    // The range found here outlives the run in record_; the later steps take the unit, the
    // decimals and the limits from it.
    if (!ctl::VerifyRangeOf(static_cast<uint8_t>(config), record_.Range))
        return End(
            false,
            QStringLiteral("AIN%1 nemá měřicí rozsah; nejprve jej nastavte.").arg(record_.Input));
    std::string error;
    // Points typed as per cent or with a unit become values in the range's unit. Until this
    // succeeds nominals_ is empty, which MeasurePoint takes as nothing to measure.
    if (!ctl::ResolvePoints(pointsTyped_, record_.Range, nominals_, error))
        return End(false, QStringLiteral("Zkušební bod leží mimo rozsah %1 (nebo není v %2).")
                              .arg(QString::fromStdString(record_.Range.RangeText),
                                   QString::fromStdString(record_.Range.Unit)));
    // One time stamp serves the run, the due date check and, for a new record, its creation time
    // and document number.
    run_.Time = platform::IsoTimeNow();
    run_.Constant = constant;
    // Dates written year first compare correctly as text. A due date of 2027-01-02 warns on
    // 2027-01-03, while one equal to today does not. The warning does not stop the run, and
    // AskPoint leaves it standing in Status.
    if (!record_.InstrumentDue.empty() && record_.InstrumentDue < run_.Time.substr(0, 10))
        Status->setText(QStringLiteral("Upozornění: kalibrace referenčního přístroje měla "
                                       "proběhnout do %1.")
                            .arg(QString::fromStdString(record_.InstrumentDue)));
    else
        Status->clear();
    AskPoint();
}

void VerifyPage::AskPoint() {
    const ctl::VerifyRange& range = record_.Range;
    const double nominal = nominals_.at(point_);
    const double percent = ctl::PercentOfRange(range, nominal);
    // The per cent is shown without decimals when it is whole within 1e-9, otherwise with one: 25
    // stays 25, 37.5 keeps its half. The unit is placeholder %4 twice, and one argument fills
    // both.
    Prompt->setText(
        QStringLiteral("Bod %1 z %2: přiveďte %3 %4 (%5 % rozsahu %6) na AIN%7 a stiskněte Enter, "
                       "nebo zadejte údaj referenčního přístroje v %4.")
            .arg(point_ + 1)
            .arg(nominals_.size())
            .arg(
                LocaleNumber(nominal, 'f', range.Decimals), QString::fromStdString(range.Unit),
                LocaleNumber(percent, 'f', std::fabs(percent - std::round(percent)) < 1e-9 ? 0 : 1),
                QString::fromStdString(range.RangeText))
            .arg(record_.Input));
    // Emptied for each point, since an empty field means the nominal value; a reading left over
    // from the point before would be taken as this one's.
    Applied->clear();
    // Enables the field again after a measurement; this has to come before setFocus, as a disabled
    // widget cannot take the focus.
    ShowState();
    Applied->setFocus();
}

void VerifyPage::MeasurePoint() {
    // Enter reaches this method outside a run as well, because the field stays enabled for
    // Calibrate; it then does nothing.
    if (!running_ || busy_ || nominals_.empty()) return;
    double applied = nominals_.at(point_);
    if (!Applied->text().trimmed().isEmpty() && !TypedNumber(Applied->text(), applied)) {
        Status->setText(
            QStringLiteral("„%1“ není číslo; zadejte údaj znovu.").arg(Applied->text()));
        return;
    }
    // The reply brings only readings, so the applied value waits here for Measured. busy_ keeps a
    // second Enter from replacing it meanwhile.
    applied_ = applied;
    busy_ = true;
    Status->setText(QStringLiteral("Měřím bod %1…").arg(point_ + 1));
    ShowState();
    const int input = record_.Input;
    const int samples = samples_;
    VerifyJob* job = job_;
    link_.Post([job, input, samples](LinkWorker& worker) { job->Measure(worker, input, samples); });
}

void VerifyPage::Measured(bool ok, const QVector<double>& readings, const QString& text) {
    busy_ = false;
    if (!running_) return;
    // One failed request ends the whole run, and the points measured before it are not saved.
    if (!ok) return End(false, text + QStringLiteral("; záznam nebyl uložen."));
    std::vector<double> values;
    // The module reports V, A or per cent; the evaluation and the table work in the range's own
    // unit.
    for (const double r : readings) values.push_back(ctl::ReadingInUnit(record_.Range, r));
    const ctl::PointResult p =
        ctl::EvaluatePoint(record_.Range, nominals_.at(point_), applied_, values, run_.Tolerance);
    run_.Points.push_back(p);
    const int d = record_.Range.Decimals;
    const int row = Table->rowCount();
    Table->insertRow(row);
    // The mean, the deviation and the error get one decimal more than the range: where Decimals is
    // 2, they show three.
    const QStringList cells = {
        LocaleNumber(p.Percent, 'f', std::fabs(p.Percent - std::round(p.Percent)) < 1e-9 ? 0 : 1) +
            QStringLiteral(" %"),
        LocaleNumber(p.Applied, 'f', d),
        LocaleNumber(p.Mean, 'f', d + 1),
        LocaleNumber(p.StdDev, 'f', d + 1),
        Signed(p.Error, d + 1),
        Signed(p.ErrorPercent, 3),
        QStringLiteral("±") + LocaleNumber(p.Tolerance, 'f', 2),
        Verdict(p.Pass)};
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // A failed point stands out in bold, in any palette.
        if (!p.Pass) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        // The table takes ownership of the item.
        Table->setItem(row, c, item);
    }
    Status->setText(QStringLiteral("Bod %1: %2 (chyba %3 % rozpětí).")
                        .arg(point_ + 1)
                        .arg(Verdict(p.Pass), Signed(p.ErrorPercent, 3)));
    // Counted up only after the status text above has used the old index. With five points the
    // fifth reply makes point_ 5, equal to the size, and Finish runs.
    if (++point_ < nominals_.size()) return AskPoint();
    Finish();
}

void VerifyPage::Finish() {
    const std::string folder = Records->text().trimmed().toStdString();
    std::vector<std::string> skipped;
    const std::vector<ctl::StoredRecord> stored = ctl::ReadRecords(folder, skipped);
    // Only an as-left run looks for a record to complete, by module and input. The pointer leads
    // into `stored`, which must therefore live until the end of the method.
    const ctl::StoredRecord* asFound =
        run_.Stage == "as-left" ? ctl::OpenAsFound(stored, record_.ModuleKey(), record_.Input)
                                : nullptr;
    // An as-found record taken on another range is not completed; the as-left run is then saved as
    // a record of its own.
    if (asFound != nullptr && asFound->Record.Range.Config != record_.Range.Config)
        asFound = nullptr;
    record_.Created = asFound != nullptr ? asFound->Record.Created : run_.Time;
    if (asFound != nullptr) {
        record_.Document = asFound->Record.Document;
        record_.Completes = asFound->File;
        // The earlier runs are copied before run_ is appended, so the as-found run stays at index
        // 0; the summary below depends on that order.
        record_.Runs = asFound->Record.Runs;
        // The pairs hold pointers, so the assignment writes into record_ itself. What was typed
        // for this run stays; a blank takes the as-found text.
        for (auto [mine, theirs] :
             {std::pair{&record_.Tag, &asFound->Record.Tag},
              std::pair{&record_.Loop, &asFound->Record.Loop},
              std::pair{&record_.Description, &asFound->Record.Description},
              std::pair{&record_.Instrument, &asFound->Record.Instrument},
              std::pair{&record_.InstrumentDue, &asFound->Record.InstrumentDue},
              std::pair{&record_.Technician, &asFound->Record.Technician},
              std::pair{&record_.Company, &asFound->Record.Company},
              std::pair{&record_.Site, &asFound->Record.Site}})
            if (mine->empty()) *mine = *theirs;
    } else {
        const std::string t = run_.Time;  // 2027-01-03T17:07:32...
        // The digits are cut from fixed places of the time. Address 7, input 0 and the time above
        // give "RQ270-7-AIN0-20270103-170732".
        record_.Document = "RQ270-" + std::to_string(record_.Address) + "-AIN" +
                           std::to_string(record_.Input) + "-" + t.substr(0, 4) + t.substr(5, 2) +
                           t.substr(8, 2) + "-" + t.substr(11, 2) + t.substr(14, 2) +
                           t.substr(17, 2);
    }
    record_.Runs.push_back(run_);
    std::string file;
    std::string error;
    if (!ctl::SaveRecord(folder, record_, file, error))
        return End(false, QStringLiteral("Ověření proběhlo, ale záznam nelze uložit: %1")
                              .arg(QString::fromStdString(error)));
    // Set only after the save has succeeded, so LastRecord keeps the previous file when saving
    // fails.
    lastRecord_ = QString::fromStdString(folder + "/" + file);
    // All five values go in by one arg call, which replaces in a single pass, so a "%1" within a
    // folder's name is not taken for a placeholder.
    QString text =
        QStringLiteral("%1 %2: %3 (největší chyba %4 % rozpětí). Záznam %5.")
            .arg(QStringLiteral("AIN%1").arg(record_.Input),
                 run_.Stage == "as-left" ? QStringLiteral("jak ponecháno")
                                         : QStringLiteral("jak nalezeno"),
                 Verdict(run_.Pass()), LocaleNumber(run_.LargestError(), 'f', 3), lastRecord_);
    // Two runs mean an as-found run completed by this as-left one, so the two verdicts and
    // calibration constants can be set side by side.
    if (record_.Runs.size() == 2)
        text += QStringLiteral(
                    " Jak nalezeno %1, jak ponecháno %2; kalibrační konstanta před %3, "
                    "po %4.")
                    .arg(Verdict(record_.Runs[0].Pass()), Verdict(run_.Pass()))
                    .arg(record_.Runs[0].Constant)
                    .arg(run_.Constant);
    End(true, text);
}

void VerifyPage::Stop() {
    // Nothing is sent to the job: a request under way runs on. busy_ stays set until its reply, so
    // Start cannot begin a run that would receive the old answer.
    if (!running_) return;
    End(false, QStringLiteral("Ověření přerušeno; záznam nebyl uložen."));
}

void VerifyPage::End(bool saved, const QString& text) {
    // Cleared before ShowState, which reads it. The signal goes out last, so its receivers find
    // the page already at rest. record_ is kept for Calibrate.
    running_ = false;
    Prompt->clear();
    Status->setText(text);
    ShowState();
    emit RunEnded(saved, text);
}

void VerifyPage::Calibrate() {
    if (running_ || busy_ || !open_) return;
    double entered = 0;
    if (!TypedNumber(Applied->text(), entered)) {
        Status->setText(
            QStringLiteral("Do pole Údaj reference zadejte přivedenou hodnotu "
                           "(9-10 V nebo 18-20 mA), pak Kalibrovat."));
        Applied->setFocus();
        return;
    }
    // The last run of this input tells its range, voltage or current.
    if (record_.Range.RangeText.empty() || record_.Input != Input->currentIndex()) {
        Status->setText(
            QStringLiteral("Nejprve změřte vstup jak nalezeno; kalibrace je pak pro "
                           "jeho rozsah."));
        return;
    }
    const bool current = record_.Range.Unit == "mA";
    // Only busy_ is set, not running_, so the stop button stays disabled and Esc does not
    // interrupt a calibration.
    busy_ = true;
    Status->setText(QStringLiteral("Kalibruji AIN%1…").arg(Input->currentIndex()));
    ShowState();
    const int input = Input->currentIndex();
    VerifyJob* job = job_;
    link_.Post([job, input, current, entered](LinkWorker& worker) {
        job->Calibrate(worker, input, current, entered);
    });
}

void VerifyPage::Calibrated(bool ok, const QString& text) {
    // No check of running_ is needed here: Start refuses while busy_ is set, so no run can have
    // begun since the request.
    busy_ = false;
    Status->setText(text);
    ShowState();
    emit CalibrationEnded(ok, text);
}

void VerifyPage::ShowState() {
    const bool idle = open_ && !running_ && !busy_;
    for (QPushButton* b : {AsFoundButton, AsLeftButton, CalibrateButton}) b->setEnabled(idle);
    StopButton->setEnabled(running_);
    // Open between the points and also outside a run, because Calibrate reads its value from this
    // field.
    Applied->setEnabled(open_ && !busy_);
    // Locked for the run's length; Finish reads the records' folder only at the end. The tag and
    // the other texts stay editable, but Start has copied them already.
    for (QWidget* w : std::initializer_list<QWidget*>{Input, Points, Tolerance, Samples, Records})
        w->setEnabled(!running_);
    // Only fills an empty Status, so the message of a run that ended with the link is not
    // overwritten.
    if (!open_ && !running_ && Status->text().isEmpty())
        Status->setText(QStringLiteral("Modul není připojen."));
}

}  // namespace studio
