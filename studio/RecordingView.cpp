/*
 * Reads a recording and builds a window around it: the plot, a check box for each input, the
 * cursor's line, the statistics and the two exports. Open reads the file before it makes a window,
 * so the constructor starts from a recording that was accepted. From then on the plot leads: its
 * signals have the cursor's line and the table written again. Title works out the moment of second
 * zero from the file's first row, and the info line, the cursor's line and the exports rest on
 * that one moment.
 */
#include "studio/RecordingView.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

#include "studio/LocaleNumber.h"
#include "studio/TrendStatsTable.h"
#include "studio/TrendView.h"

namespace studio {

namespace {

// Lightness runs from 0 to 255, so a window background in the lower half counts as dark.
bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

std::unique_ptr<RecordingView> RecordingView::Open(const QString& path, QString& error,
                                                   QWidget* parent) {
    Recording recording;
    RecordingError refusal;
    // A refused file ends here with `error` set and no window made.
    if (!ReadRecording(path.toStdString(), recording, refusal)) {
        const QString why = QString::fromStdString(refusal.Why);
        error = refusal.Line == 0 ? QStringLiteral("Záznam %1 nelze otevřít: %2").arg(path, why)
                                  : QStringLiteral("Záznam %1 nelze otevřít: řádek %2: %3")
                                        .arg(path)
                                        .arg(refusal.Line)
                                        .arg(why);
        return nullptr;
    }
    return std::make_unique<RecordingView>(std::move(recording), path, parent);
}

// Qt::Window keeps this a window of its own even with a parent, which then owns and deletes it.
RecordingView::RecordingView(Recording&& recording, const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window), recording_(std::move(recording)), path_(path) {
    setObjectName(QStringLiteral("RecordingView"));
    setWindowTitle(QStringLiteral("Záznam %1 – rq270-studio").arg(QFileInfo(path).fileName()));
    // The store is taken from the member, because the parameter has been moved from by now.
    view_ = new TrendView(recording_.Store, this);
    std::array<QString, kTrendInputs> units;
    std::array<ValueRange, kTrendInputs> ranges;
    for (int input = 0; input < kTrendInputs; ++input) {
        units[input] = QString::fromStdString(recording_.Units[input]);
        ranges[input] = {-10, 10};  // unused: a recording is scaled to its values
    }
    view_->SetUnits(units, ranges);

    // The widgets in the order the keyboard visits them.
    InfoLabel = new QLabel(Describe(), this);
    InfoLabel->setObjectName(QStringLiteral("RecordingInfo"));
    InfoLabel->setWordWrap(true);
    InfoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* controls = new QHBoxLayout;
    for (int input = 0; input < kTrendInputs; ++input) {
        // The ampersand before the number makes it the shortcut: input 3 shows as AIN3 and answers
        // to Alt+3.
        auto* box = new QCheckBox(QStringLiteral("AIN&%1").arg(input), this);
        box->setObjectName(QStringLiteral("Input%1").arg(input));
        // Checked before the signal is connected: the slot calls ShowStats, and StatsTable is
        // still null here.
        box->setChecked(true);
        QPixmap swatch(12, 12);
        swatch.fill(TrendView::InputColour(input, IsDark(palette())));
        box->setIcon(QIcon(swatch));
        // `input` is captured by value, since the loop's variable is gone when the box is toggled.
        connect(box, &QCheckBox::toggled, this, [this, input](bool on) {
            view_->SetInputShown(input, on);
            ShowStats();
        });
        InputBoxes[input] = box;
        controls->addWidget(box);
    }
    controls->addStretch();
    PngButton = new QPushButton(QStringLiteral("Export P&NG…"), this);
    PngButton->setObjectName(QStringLiteral("ExportPng"));
    connect(PngButton, &QPushButton::clicked, this, [this] { ChooseExport(false); });
    SvgButton = new QPushButton(QStringLiteral("Export SV&G…"), this);
    SvgButton->setObjectName(QStringLiteral("ExportSvg"));
    connect(SvgButton, &QPushButton::clicked, this, [this] { ChooseExport(true); });
    controls->addWidget(PngButton);
    controls->addWidget(SvgButton);

    auto* plotLabel =
        new QLabel(QStringLiteral("Gr&af: posun šipkami nebo tažením, zvětšení +/− nebo kolečkem, "
                                  "kurzor Ctrl+šipkami nebo kliknutím, Home vše"),
                   this);
    plotLabel->setObjectName(QStringLiteral("PlotKeys"));
    plotLabel->setWordWrap(true);
    // A label cannot take the focus itself: as its buddy the plot gets it on Alt+A, and the keys
    // named in the text then work.
    plotLabel->setBuddy(view_);
    CursorLabel = new QLabel(this);
    CursorLabel->setObjectName(QStringLiteral("Cursor"));
    CursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CursorLabel->setWordWrap(true);
    StatsTable = new TrendStatsTable(this);
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("State"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoLabel);
    layout->addLayout(controls);
    layout->addWidget(plotLabel);
    // The stretch of 1 hands spare height to the plot; the other rows have none.
    layout->addWidget(view_, 1);
    layout->addWidget(CursorLabel);
    layout->addWidget(StatsTable);
    layout->addWidget(StateLabel);
    // Both slots write into CursorLabel or StatsTable, so these must exist before the signals are
    // connected.
    connect(view_, &TrendView::CursorMoved, this, &RecordingView::ShowCursor);
    connect(view_, &TrendView::Redrawn, this, &RecordingView::ShowStats);
    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // The whole recording at first; nothing new arrives, so the view never follows.
    view_->SetFollowing(false);
    view_->ShowAll();
    resize(1000, 720);
}

// Without rows there is no zero to count from, so HasZero must be looked at before ZeroMillis is
// used.
ExportTitle RecordingView::Title() const {
    ExportTitle title;
    title.Module = recording_.Module;
    title.HasZero = recording_.HasRows;
    // The first row's clock time less its seconds. With FirstMillis 1000500 and FirstSeconds 0.5
    // the zero is 1000000, and a sample at 2.25 s falls on 1002250.
    title.ZeroMillis =
        recording_.FirstMillis - static_cast<int64_t>(std::llround(recording_.FirstSeconds * 1000));
    return title;
}

// Called while the window is being built, so it may use just recording_ and path_, which are set
// before the constructor's body.
QString RecordingView::Describe() const {
    QString text = QStringLiteral("Záznam %1").arg(path_);
    if (recording_.Module.Known())
        text += QStringLiteral(" – ") + ExportTitleLine(Title());
    else
        text += QStringLiteral(" – modul neuveden");
    text += QStringLiteral(" – %1 řádků s hodnotami").arg(recording_.Rows);
    if (recording_.GapRows > 0) {
        const std::size_t gaps = recording_.GapRows;
        // Czech counts in three forms: 1 mezera, 2 to 4 mezery, 5 and more mezer. Zero never gets
        // here because of the test above.
        text += QStringLiteral(", %1 %2").arg(gaps).arg(gaps == 1   ? QStringLiteral("mezera")
                                                        : gaps <= 4 ? QStringLiteral("mezery")
                                                                    : QStringLiteral("mezer"));
    }
    // The store is tested as well as the rows: an empty one has no first sample, and Size() - 1
    // would wrap round to a huge index.
    if (recording_.HasRows && !recording_.Store.Empty()) {
        const ExportTitle title = Title();
        const auto at = [&](double seconds) {
            return QDateTime::fromMSecsSinceEpoch(title.ZeroMillis + std::llround(seconds * 1000))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        const SampleStore& store = recording_.Store;
        text += QStringLiteral(" – od %1 do %2")
                    .arg(at(store.Time(0)), at(store.Time(store.Size() - 1)));
    }
    return text;
}

// In a gap, or without a cursor, there is no sample whose moment could be told, so the readout
// stands alone.
void RecordingView::ShowCursor() {
    QString text = view_->CursorReadout();
    // The sample's own moment, from the file's local time and seconds.
    if (view_->HasCursor() && !view_->CursorInGap() && recording_.HasRows) {
        const double time = view_->CursorSample().Time;
        const QString moment =
            QDateTime::fromMSecsSinceEpoch(Title().ZeroMillis + std::llround(time * 1000))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        text = moment + QStringLiteral("   ") + text;
    }
    CursorLabel->setText(text);
}

// The cursor's line is renewed along with the table, so that both speak of the same state of the
// view.
void RecordingView::ShowStats() {
    StatsTable->ShowStats(*view_, IsDark(palette()));
    if (view_->HasCursor()) ShowCursor();
}

bool RecordingView::ExportPng(const QString& path) {
    // The namespace must be written out: inside the class the plain name finds this member and
    // hides the free function.
    return studio::ExportPng(*view_, Title(), path);
}

bool RecordingView::ExportSvg(const QString& path) {
    return studio::ExportSvg(*view_, Title(), path);
}

void RecordingView::ChooseExport(bool svg) {
    const QString path = AskExportPath(this, svg);
    // No path, no export: the message of an earlier one stays as it was.
    if (path.isEmpty()) return;
    const bool written = svg ? ExportSvg(path) : ExportPng(path);
    StateLabel->setText(written ? QStringLiteral("Uloženo do %1").arg(path)
                                : QStringLiteral("Soubor %1 nelze zapsat").arg(path));
}

}  // namespace studio
