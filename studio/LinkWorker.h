#pragma once
// The studio's link to one module, owned by a thread of its own so that no module traffic
// ever runs on the window's thread. The window talks to it only through Post() (run in the
// link's thread) and the queued signals.
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/AnalogValue.h"
#include "link/ConfigMemory.h"
#include "link/ConfigTransfer.h"
#include "link/Dekl.h"
#include "link/ReadRetry.h"
#include "report/Language.h"
#include "report/Record.h"
#include "report/Render.h"
#include "studio/LinkHealth.h"

namespace studio {

// What the window shows of an open link.
struct LinkState {
    bool Open = false;
    QString Identity;  // "RQ-270   v.1.03"
    int Address = 0;
    uint32_t BaudRate = 0;
};

// One pass of the trend's sampling: the six analog inputs (and the digital inputs when they
// are watched), with the moment it started.
struct TrendReading {
    double Time = 0;  // seconds since sampling started
    std::chrono::system_clock::time_point Moment;
    std::array<rqlink::AinValue, rqlink::kAinInputCount> Ain{};
    uint32_t Din = 0;
    bool DinRead = false;  // the plan asked for the digital inputs
    int Generation = 0;    // the plan's
};

// What the trend asks of the sampling.
struct SamplingPlan {
    int IntervalMs = 0;  // 0: one pass after the other, as fast as the link allows
    bool Din = false;    // read the digital inputs too
    // The readings' time 0; a resumed trend keeps its own, so its times never go back.
    std::chrono::steady_clock::time_point Origin = std::chrono::steady_clock::now();
    // Tells the readings of one trend from those of a trend cleared while they were on
    // their way.
    int Generation = 0;
};

// What the scan probes: through the link `Link` names (its kind and parameters), each address
// of First..Last at each of Rates, waiting WaitMs for a reply (0: what the speed needs).
struct ScanPlan {
    TData Link;
    uint8_t First = 0;
    uint8_t Last = 255;
    std::vector<uint32_t> Rates;
    uint32_t WaitMs = 0;
};

// A commissioning report to gather over the open link and write to `Path`.
struct ReportJob {
    report::ReportRequest Request;
    report::Language Language = report::Language::Czech;
    ctl::ReportForm Form = ctl::ReportForm::Pdf;
    std::string Path;
};

// Lives in the link's thread; every member is called there.
class LinkWorker : public QObject {
    Q_OBJECT
  public:
    ~LinkWorker() override;

    // Closes any open link, opens the one `data` names, sets its speed and reads the identity.
    void Open(const TData& data);
    void Close();
    bool IsOpen() const { return handle_ != 0; }

    // One request to the module; B0-B4 in `b` go out and come back. Returns its Result and
    // counts it in the link's health. A read that timed out is asked once more.
    uint8_t Request(uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b);
    // Counts a request made through `Target()` by the transfer functions of link/.
    void Count(uint8_t result);
    // The link and module for the transfers of link/, its timed-out reads asked once more.
    rqlink::LinkTarget Target() const {
        return {data_.Kind, handle_, data_.ModuleAddress, &retry_};
    }
    const TData& Data() const { return data_; }
    // The link's text for a result code.
    QString ResultText(uint32_t result) const;
    static QString KindResultText(uint8_t kind, uint32_t result);

    // Reads the inputs' units, then samples by `plan` until StopSampling or the link closes.
    // Passes go out in batches, at most one every few tens of milliseconds.
    void StartSampling(const SamplingPlan& plan);
    void StopSampling();
    bool Sampling() const { return sampling_; }

    // Closes the open link, then probes one address a turn of the thread's queue, so that a
    // cancel posted meanwhile stops the scan after the probe under way.
    void StartScan(const ScanPlan& plan);
    void CancelScan();

    // The configuration memory at `addresses`, one byte a request, into ConfigRead.
    void ReadConfig(const std::vector<uint8_t>& addresses);
    // Writes and verifies the bytes of `image` at `addresses` in order, each read back at
    // once; stops at the first failure or mismatch, or after the item under way once
    // StopTransfer was called. ConfigWritten says how far it got.
    void WriteConfig(const rqlink::ConfigImage& image, const std::vector<uint8_t>& addresses);
    // Called from any thread.
    void StopTransfer() { stopTransfer_ = true; }
    // Gathers the report over the open link (the trend's sampling waits meanwhile), draws it
    // and saves it; ReportMade says how it went. Only reads: a stop just leaves no file.
    void MakeReport(const ReportJob& job);
    // Called from any thread: the report being gathered stops at its next step.
    void StopReport() { stopReport_ = true; }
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
    void Opened(studio::LinkState state);
    void OpenFailed(QString text);
    void Closed();
    void HealthChanged(QString text, bool failing);

  private:
    void Fail(const QString& text);
    void Pass();
    void Flush();
    void EmitHealth();
    void Probe();
    void EndScan(bool complete, const QString& failure = QString());

    std::atomic<bool> stopTransfer_{false};
    std::atomic<bool> stopReport_{false};
    bool scanning_ = false;
    ScanPlan scan_;
    uint32_t scanHandle_ = 0;
    std::size_t rateIndex_ = 0;
    int address_ = 0;
    bool rateReady_ = false;
    int done_ = 0;
    int found_ = 0;
    QTimer* probeTimer_ = nullptr;

    bool sampling_ = false;
    SamplingPlan plan_;
    std::array<const char*, rqlink::kAinInputCount> units_{};
    QTimer* passTimer_ = nullptr;
    std::chrono::steady_clock::time_point lastFlush_;
    QVector<TrendReading> batch_;

    TData data_;
    uint32_t handle_ = 0;
    LinkHealth health_;
    // The reads asked once more, shown with the health; counted through Target() as well.
    mutable rqlink::ReadRetry retry_;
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
