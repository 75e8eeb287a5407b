#pragma once
// The scan, a job of the link's thread: through an interface of its own (the worker's link
// closed first), one probe of an address at a speed a turn of the thread's queue, so that a
// cancel posted meanwhile stops it after the probe under way.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/Dekl.h"

class QTimer;

namespace studio {

class LinkWorker;

// What the scan probes: through the link `Link` names (its kind and parameters), each address
// of First..Last at each of Rates, waiting WaitMs for a reply (0: what the speed needs).
struct ScanPlan {
    TData Link;
    uint8_t First = 0;
    uint8_t Last = 255;
    std::vector<uint32_t> Rates;
    uint32_t WaitMs = 0;
};

// Speaks through the worker's signals.
class ScanJob {
  public:
    explicit ScanJob(LinkWorker& worker) : worker_(worker) {}
    // The scan's interface, should the worker go without its Shutdown.
    ~ScanJob();
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    // Closes the worker's link and starts probing by `plan`.
    void Start(const ScanPlan& plan);
    void Cancel();
    // Cancels and lets the timer go: the worker's end.
    void Shutdown();

  private:
    void Probe();
    // The interface open and set to `rate`; false when it could not be (the scan has ended).
    bool SetUpRate(uint32_t rate);
    void End(bool complete, const QString& failure = QString());
    int Total() const;

    LinkWorker& worker_;
    bool scanning_ = false;
    ScanPlan plan_;
    uint32_t handle_ = 0;
    std::size_t rateIndex_ = 0;
    int address_ = 0;
    bool rateReady_ = false;
    int done_ = 0;
    int found_ = 0;
    QTimer* probeTimer_ = nullptr;
};

}  // namespace studio
