#pragma once
// The trend view's page: which inputs and lanes are drawn, the sampling (as fast as the link
// allows or at an interval, paused and resumed), the scale, the cursor's readout, and the
// buttons and state of the recording to CSV (studio/TrendRecording), the exports as PNG and
// SVG (studio/TrendExport) and the statistics of the visible span (studio/TrendStatsTable);
// the markers' readout, the limits and watches with their alarms (studio/TrendAlarms) and the
// alarm list (studio/AlarmList).
#include <QWidget>
#include <array>

#include "studio/LinkWorker.h"
#include "studio/SampleStore.h"
#include "studio/TrendExport.h"
#include "studio/TrendRecording.h"
#include "studio/TrendStatsTable.h"
#include "studio/TrendView.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;

namespace studio {

class ModuleSession;
class AlarmList;
class TrendAlarms;
struct TrendLimits;

class TrendPage : public QWidget {
    Q_OBJECT
  public:
    TrendPage(StudioLink& link, QWidget* parent = nullptr);
    ~TrendPage() override;

    const SampleStore& Store() const { return store_; }
    TrendView* View() const { return view_; }

    // Sampling by the page's settings; Pause keeps the samples, Start after it resumes.
    void Start();
    void Pause();
    bool Running() const { return running_; }
    // Forgets the samples (a new trend from time 0).
    void Clear();
    // Recording: the CSV file gets rq270ctl read ain --csv's header and a row per reading.
    bool StartRecording(const QString& path, QString& error);
    void StopRecording();
    bool Recording() const { return recording_.Active(); }
    bool ExportPng(const QString& path) const;
    bool ExportSvg(const QString& path) const;
    // The inputs shown, the lanes, the interval and the scale, kept per module for when it is
    // chosen again and for the next start (studio/ModuleSessions).
    void SaveChoices(ModuleSession& settings) const;
    void RestoreChoices(ModuleSession& settings);
    // The limits and watches, from now on (ChooseLimits asks for them in a dialog).
    void SetLimits(const TrendLimits& limits);
    const TrendLimits& Limits() const;
    void ChooseLimits();
    // The module the log of alarms names, told by the window when it links.
    void SetModule(const QString& description);
    const TrendAlarms& Alarms() const { return *alarms_; }
    // The digital lanes typed as "0-3, 8"; false when the text is no such list.
    static bool ParseLanes(const QString& text, std::vector<int>& lanes);

    std::array<QCheckBox*, kTrendInputs> InputBoxes{};
    QLineEdit* LanesEdit = nullptr;
    QSpinBox* IntervalSpin = nullptr;
    QComboBox* ScaleCombo = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* RecordButton = nullptr;
    QPushButton* PngButton = nullptr;
    QPushButton* SvgButton = nullptr;
    QPushButton* LimitsButton = nullptr;
    QPushButton* ClearMarkersButton = nullptr;
    QLabel* CursorLabel = nullptr;
    QLabel* MarkerLabel = nullptr;
    AlarmList* AlarmPanel = nullptr;
    QLabel* StateLabel = nullptr;
    TrendStatsTable* StatsTable = nullptr;

    // The link opened or gone, told by the window (see ConfigPage::LinkOpened).
    void LinkChanged(bool open);
    // The module's site as the module list knows it, for the recording's and the exports'
    // titles (the identity and address come with the link).
    void SetModuleSite(const QString& site) { module_.Site = site.toStdString(); }
    // What the exports' heading says of the module and of the trend's time 0.
    ExportTitle Title() const;

  signals:
    void SamplesArrived(int count);

  private:
    QHBoxLayout* MakeInputs();
    QHBoxLayout* MakeControls();
    void AddFileButtons(QHBoxLayout& controls);
    void HearTheLink();
    void Started(const QVector<int>& configs);
    void Stopped(const QString& why);
    void Arrived(const QVector<TrendReading>& readings);
    void ShowCursor();
    void ShowStats();
    void ShowState();
    void ChooseRecording();
    void ChooseExport(bool svg);
    void LanesEdited();
    void RecordingFailed();
    // What the markers and the alarms show: the markers' line, the statistics' rows and the
    // lanes in the alarm look.
    void ShowMarkers();
    void ShowAlarms();
    // The digital word is read while a lane is shown or a digital input is watched.
    bool ReadsDin(const std::vector<int>& lanes) const;

    StudioLink& link_;
    SampleStore store_;
    TrendView* view_ = nullptr;
    bool running_ = false;
    bool linkOpen_ = false;
    bool haveOrigin_ = false;
    int generation_ = 0;
    std::chrono::steady_clock::time_point origin_;
    std::array<const char*, kTrendInputs> units_{};
    QString lastError_;
    // While the module does not answer: "spojení ztraceno od 15:12:03" and the last failed
    // pass's text; cleared when it answers.
    QString lostSince_;
    QString lostError_;
    // The rate's time: the spans between samples of one run of the sampling, so that a
    // pause counts nothing.
    double sampledSeconds_ = 0;
    uint64_t sampledIntervals_ = 0;
    bool runHasSample_ = false;
    double runLastTime_ = 0;
    TrendRecording recording_;
    RecordingModule module_;
    // The local time of the trend's time 0, from its first reading.
    bool haveZero_ = false;
    int64_t zeroMillis_ = 0;
    TrendAlarms* alarms_ = nullptr;
};

}  // namespace studio
