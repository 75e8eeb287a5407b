#include "link/ProbeWait.h"

#include <algorithm>

#include "protocol/FrameLayout.h"
#include "protocol/WireTime.h"

namespace rqlink {

namespace {

// A request and its reply are a frame each.
constexpr std::size_t kProbeBytes = 2 * kFrameSize;
// The margin: 5 % of the line time and 3 ms, enough for two processes being scheduled on a
// loaded machine, small against the line time at the low speeds.
constexpr int64_t kMarginPercent = 5;
constexpr std::chrono::microseconds kMarginFixed{3000};

}  // namespace

std::chrono::microseconds ProbeFloor(uint32_t rate) {
    return WireTime(kProbeBytes, rate) + kProbeTurnaround;
}

uint32_t ProbeTimeoutMs(uint32_t rate) {
    const std::chrono::microseconds line = WireTime(kProbeBytes, rate);
    const std::chrono::microseconds timeout =
        line + line * kMarginPercent / 100 + kProbeTurnaround + kMarginFixed;
    return static_cast<uint32_t>((timeout.count() + 999) / 1000);
}

std::chrono::microseconds BeyondTheLine(std::chrono::microseconds took, uint32_t rate) {
    return std::max(std::chrono::microseconds(0), took - ProbeFloor(rate));
}

std::chrono::microseconds MeasuredNetMargin(std::vector<std::chrono::microseconds> beyondLine) {
    if (beyondLine.empty()) return kMinMeasuredNetMargin;
    const auto middle = beyondLine.begin() + static_cast<long>(beyondLine.size() / 2);
    std::nth_element(beyondLine.begin(), middle, beyondLine.end());
    return std::max(kMinMeasuredNetMargin, *middle * kNetMarginMedians);
}

std::chrono::microseconds ProbeWait(const ProbeWaitRule& rule, uint32_t rate) {
    using std::chrono::milliseconds;
    // The LAN library waits its UDP timeout whatever the reply timeout says.
    if (rule.Lan && rule.UdpTimeoutMs) return milliseconds(*rule.UdpTimeoutMs);
    if (rule.TimeoutMs) return milliseconds(*rule.TimeoutMs);
    if (rule.Lan && rule.MeasuredMargin && !rule.NetMarginGiven) {
        const std::chrono::microseconds line = WireTime(kProbeBytes, rate);
        return line + line * kMarginPercent / 100 + kProbeTurnaround + *rule.MeasuredMargin;
    }
    return milliseconds(ProbeTimeoutMs(rate) + (rule.Lan ? rule.NetMarginMs : 0));
}

uint32_t ProbeWaitMs(const ProbeWaitRule& rule, uint32_t rate) {
    return static_cast<uint32_t>((ProbeWait(rule, rate).count() + 999) / 1000);
}

}  // namespace rqlink
