#pragma once
// The studio's link to one module, owned by a thread of its own so that no module traffic
// ever runs on the window's thread. The worker holds the handle, opens and closes the link and
// counts its health; the jobs it runs for the window (the trend's sampling, the scan, the
// configuration, the report) live in files of their own and reach the module through it. The
// window talks to it only through Post() (run in the link's thread) and the queued signals.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/ConfigMemory.h"
#include "link/ConfigTransfer.h"
#include "link/Dekl.h"
#include "link/ReadRetry.h"
#include "studio/ConfigJob.h"
#include "studio/LinkHealth.h"
#include "studio/OverviewJob.h"
#include "studio/ReportGathering.h"
#include "studio/SamplingJob.h"
#include "studio/ScanJob.h"

namespace studio {

// What the window shows of an open link.
struct LinkState {
    bool Open = false;
    QString Identity;  // "RQ-270   v.1.03"
    int Address = 0;
    uint32_t BaudRate = 0;
};

// Lives in the link's thread; every member is called there but the stops, which any thread may
// call.
class LinkWorker : public QObject {
    Q_OBJECT
  public:
    // The mode every SetConfig of the studio passes.
    static constexpr uint32_t kLinkMode = 0;

    LinkWorker() = default;
    ~LinkWorker() override;

    // Closes any open link, opens the one `data` names, sets its speed and reads the identity.
    void Open(const TData& data);
    void Close();
    bool IsOpen() const { return handle_ != 0; }

    // One request to the module; B0-B4 in `b` go out and come back. Returns its Result and
    // counts it in the link's health. A read that timed out is asked once more.
    uint8_t Request(uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b);
    // Tells the outcome of a request made through `Target()` by the transfer functions of
    // link/: its failure in the health, and whether the module answers. The number of
    // requests is the library's own count where it keeps one (every request it sent, a read
    // asked once more included); otherwise each call counts one.
    void Count(uint8_t result);
    // The link's health out to the window now.
    void EmitHealth();
    // The link and module for the transfers of link/, its timed-out reads asked once more.
    rqlink::LinkTarget Target() const {
        return {data_.Kind, handle_, data_.ModuleAddress, &retry_};
    }
    const TData& Data() const { return data_; }
    // The link's text for a result code.
    QString ResultText(uint32_t result) const;
    static QString KindResultText(uint8_t kind, uint32_t result);
    // What the window says when a link of `kind` could not be opened or set up.
    static QString OpenFailedText(uint8_t kind, uint32_t result);

    // The handle is this thread's alone: every job's entry begins with Entering(its name),
    // which stops a debug build with that name when the caller is on another thread, and
    // tells JobEntered.
    bool OnWorkerThread() const { return QThread::currentThread() == thread(); }
    void Entering(const char* entry);

    // The jobs, as the window posts them (studio/SamplingJob.h, ScanJob.h, ConfigJob.h,
    // ReportGathering.h say what each does).
    void StartSampling(const SamplingPlan& plan) { sampling_.Start(plan); }
    void StopSampling() { sampling_.Stop(); }
    bool Sampling() const { return sampling_.Running(); }
    void StartScan(const ScanPlan& plan) { scan_.Start(plan); }
    void CancelScan() { scan_.Cancel(); }
    // The health goes out after a transfer, with every request it made.
    void ReadConfig(const std::vector<uint8_t>& addresses) {
        config_.Read(addresses);
        EmitHealth();
    }
    void WriteConfig(const rqlink::ConfigImage& image, const std::vector<uint8_t>& addresses) {
        config_.Write(image, addresses);
        EmitHealth();
    }
    // Called from any thread: a transfer under way stops after its item.
    void StopTransfer() { config_.Stop(); }
    // The Modul page's overview (studio/OverviewJob.h): its reads share the line with the
    // trend's passes.
    void StartOverview() { overview_.Start(); }
    void StopOverview() { overview_.Stop(); }
    bool Overviewing() const { return overview_.Running(); }
    void WriteOutputs(uint32_t word) { overview_.WriteOutputs(word); }
    void ClearStatus() { overview_.ClearStatus(); }
    // After each pass of the trend: the overview takes its values and its share.
    void TrendPassDone(const TrendReading& reading) { overview_.AfterTrendPass(reading); }
    // Until the trend's next pass is due: 0 when it is due (or runs one pass after the
    // other), -1 while the trend does not sample.
    int MsToNextTrendPass() const { return sampling_.MsToNextPass(); }
    void MakeReport(const ReportJob& job) { report_.Make(job); }
    // Called from any thread: the report being gathered stops at its next step.
    void StopReport() { report_.Stop(); }
    // The end: no scan, no sampling, no link and no timers left, in the link's thread.
    void Shutdown();

  signals:
    void TransferProgress(int done, int count);
    // `ok` false: `text` says which byte failed; `image` holds the bytes read.
    void ConfigRead(rqlink::ConfigImage image, bool ok, QString text);
    void ConfigWritten(bool ok, QString text);
    void ReportProgress(QString what, int done, int total);
    // `written`: the file is there (`complete` false: some values are marked as not read);
    // `text` says what became of it.
    void ReportMade(bool written, bool complete, QString text);
    void ScanProgress(int done, int total, QString where);
    void ScanFound(int address, uint32_t rate, QString identity);
    // `text` says what was scanned and found, or how far a cancelled or failed scan got.
    void ScanFinished(QString text, bool complete);
    // The inputs' configuration bytes (range and unit), read before the first pass.
    void SamplingStarted(QVector<int> configs);
    void SamplingStopped(QString why);  // empty: on request
    void Readings(QVector<studio::TrendReading> readings);
    void PassFailed(QString text);
    // The overview's inputs' configuration bytes, how many inputs the module measures, and
    // the outputs' state at power-on; then its readings; and its end (`why` empty: on request).
    void OverviewStarted(QVector<int> configs, int measured, uint32_t initialOutputs);
    void OverviewRead(studio::OverviewReading reading);
    void OverviewStopped(QString why);
    void OutputsWritten(bool ok, uint32_t word, QString text);
    void StatusCleared(bool ok, QString text);
    void Opened(studio::LinkState state);
    void OpenFailed(QString text);
    void Closed();
    // `failing`: the last request failed.
    void HealthChanged(QString text, bool failing);
    // The open link's module stopped answering at `since` (`text`: the first failure's
    // text), and answers again.
    void LinkLost(QString text, QDateTime since);
    void LinkAnswers();
    // A job's entry began (its name, as Entering was given it), on the thread that called it;
    // heard only through a direct connection.
    void JobEntered(const char* entry);

  private:
    void Fail(const QString& text);
    // The requests of the open link as its library counted them into the health; false
    // when the library keeps no count.
    bool TakeLinkCount();
    void CloseHandle();

    TData data_;
    uint32_t handle_ = 0;
    LinkHealth health_;
    uint64_t requestsBefore_ = 0;  // the health's requests when the open link was opened
    bool linkCounts_ = false;      // the open link's library counts its requests
    bool linked_ = false;          // opened and its identity read
    bool answering_ = true;
    bool lastFailed_ = false;
    // The reads asked once more, shown with the health; counted through Target() as well.
    mutable rqlink::ReadRetry retry_;

    SamplingJob sampling_{*this};
    ScanJob scan_{*this};
    ConfigJob config_{*this};
    ReportGathering report_{*this};
    OverviewJob overview_{*this};
};

// The link's thread and its worker, owned by the window.
class StudioLink : public QObject {
    Q_OBJECT
  public:
    explicit StudioLink(QObject* parent = nullptr);
    ~StudioLink() override;

    LinkWorker* Worker() const { return worker_; }
    // Runs `job` in the link's thread, after the jobs posted before it.
    void Post(std::function<void(LinkWorker&)> job);

  private:
    QThread thread_;
    LinkWorker* worker_;
};

}  // namespace studio

Q_DECLARE_METATYPE(studio::LinkState)
Q_DECLARE_METATYPE(rqlink::ConfigImage)
Q_DECLARE_METATYPE(QVector<studio::TrendReading>)
