#pragma once
// The trend's sampling, a job of the link's thread: the inputs' units read once, then passes
// of the six analog inputs (and the digital inputs when they are watched) at the plan's
// interval, sent to the window in batches.
#include <QVector>
#include <array>
#include <chrono>
#include <cstdint>

#include "link/AnalogValue.h"
#include "link/ConfigMemory.h"

class QTimer;

namespace studio {

class LinkWorker;

// One pass of the trend's sampling: the six analog inputs (and the digital inputs when they
// are watched), with the moment it started.
struct TrendReading {
    double Time = 0;  // seconds since sampling started
    std::chrono::system_clock::time_point Moment;
    std::array<rqlink::AinValue, rqlink::kAinInputCount> Ain{};
    uint32_t Din = 0;
    bool DinRead = false;  // the plan asked for the digital inputs
    int Generation = 0;    // the plan's
    // No values: the pass failed or sampling stopped here, so the trend has a gap from the
    // reading before to the next one.
    bool Gap = false;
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

// Makes its requests through the worker and speaks through the worker's signals.
class SamplingJob {
  public:
    explicit SamplingJob(LinkWorker& worker) : worker_(worker) {}

    // Reads the inputs' units, then samples by `plan` until Stop or the link closes. Passes
    // go out in batches, at most one every few tens of milliseconds.
    void Start(const SamplingPlan& plan);
    void Stop();
    bool Running() const { return running_; }
    // Until the next pass is due (0: due, or one pass after the other); -1 while stopped.
    int MsToNextPass() const;
    // Stops and lets the timer go: the worker's end.
    void Shutdown();

  private:
    bool ReadUnits(QVector<int>& configs);
    void Pass();
    bool ReadDin(TrendReading& reading);
    // The gap a failed pass or a stop leaves, in order among the readings.
    void RecordGap(TrendReading reading);
    void Flush();

    LinkWorker& worker_;
    bool running_ = false;
    SamplingPlan plan_;
    std::array<const char*, rqlink::kAinInputCount> units_{};
    QTimer* passTimer_ = nullptr;
    std::chrono::steady_clock::time_point lastFlush_;
    QVector<TrendReading> batch_;
};

}  // namespace studio
