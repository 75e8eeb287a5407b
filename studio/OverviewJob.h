#pragma once
// The Modul page's overview, a job of the link's thread: the inputs' configuration read once,
// then the six analog inputs, the digital inputs and the status register read over and over,
// one request a turn of the thread, and the latest state sent to the window at most every
// kOverviewFlushMs. It shares the link with the trend's sampling: while the trend samples,
// the overview takes the analog (and digital) values from the trend's passes and makes one
// request of its own after each pass (kOverviewRequestsPerTrendPass), so that the trend keeps
// the line but for that share. Also the outputs' write and the status register's clear, each
// under the module's write lock with its record in the log of writes.
#include <QMetaType>
#include <QString>
#include <QVector>
#include <array>
#include <chrono>
#include <cstdint>

#include "link/AnalogValue.h"
#include "link/ConfigMemory.h"

class QTimer;

namespace studio {

class LinkWorker;
struct TrendReading;

// A full cycle of the overview's own reads starts at most this often; the window is told the
// latest state as often (the eye follows no faster).
constexpr int kOverviewFlushMs = 40;
// What the overview takes of the line while the trend samples: one request after each pass.
constexpr int kOverviewRequestsPerTrendPass = 1;

// What the overview knows of the module; each part with whether it has been read.
struct OverviewReading {
    std::array<rqlink::AinValue, rqlink::kAinInputCount> Ain{};
    uint8_t AinRead = 0;  // bit n: AINn has a value
    uint32_t Din = 0;
    bool DinRead = false;
    uint32_t Status = 0;
    bool StatusRead = false;
    // The last request that failed ("AIN3: …"); empty while every request answers.
    QString Failure;
};

// Makes its requests through the worker and speaks through the worker's signals.
class OverviewJob {
  public:
    explicit OverviewJob(LinkWorker& worker) : worker_(worker) {}

    // Reads the inputs' configuration (range, unit, how many are measured) and the outputs'
    // state at power-on, then watches the module until Stop or the link closes.
    void Start();
    void Stop();
    bool Running() const { return running_; }
    // After each pass of the trend's sampling: its values, then the overview's own request.
    void AfterTrendPass(const TrendReading& reading);
    // Writes the 32 outputs in one request, under the write lock, recorded.
    void WriteOutputs(uint32_t word);
    // Clears the status register under the write lock, recorded, then reads it back.
    void ClearStatus();
    // Stops and lets the timer go: the worker's end.
    void Shutdown();

  private:
    // The reads of one cycle, in order.
    enum class Read { Ain0, Din = rqlink::kAinInputCount, Status, Count };
    void Tick();
    bool ReadConfig(QVector<int>& configs, int& measured, uint32_t& initial);
    // Makes the read `read`; false when it failed (said in the reading).
    bool Make(Read read);
    // The next read of the overview's own cycle; wraps. While the trend samples, only what
    // the trend does not read.
    Read Next(Read after, bool besideTrend) const;
    void Flush(bool now);

    LinkWorker& worker_;
    bool running_ = false;
    std::array<const char*, rqlink::kAinInputCount> units_{};
    int measured_ = rqlink::kAinInputCount;  // the inputs the module measures
    QTimer* timer_ = nullptr;
    Read next_ = Read::Ain0;
    Read nextBeside_ = Read::Din;  // the next read of the overview's share beside the trend
    bool trendReadsDin_ = false;
    int stepMs_ = 0;  // the last request of the own cycle took, rounded up
    std::chrono::steady_clock::time_point cycleStart_;
    std::chrono::steady_clock::time_point lastFlush_;
    bool changed_ = false;  // something to tell since the last flush
    OverviewReading reading_;
};

}  // namespace studio

Q_DECLARE_METATYPE(studio::OverviewReading)
