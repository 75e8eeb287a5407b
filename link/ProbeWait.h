#pragma once
// How long a bus scan's probe waits for a reply: the time the probe needs on a line at its
// speed, with margins for the scheduling of both ends and, through a LAN converter, the
// network. rq270ctl scan and the studio's scan share it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace rqlink {

// The time a probe needs on a line at `rate`: the request's and the reply's bytes plus the
// module's turnaround.
std::chrono::microseconds ProbeFloor(uint32_t rate);
// The reply timeout of a probe at `rate`: its floor with a margin for the scheduling of both
// ends, in whole milliseconds.
uint32_t ProbeTimeoutMs(uint32_t rate);

// The module's time from the end of a request to the start of its reply that a probe allows.
constexpr std::chrono::milliseconds kProbeTurnaround{2};

// What a probe through a LAN converter waits beyond the reply's own time: the datagrams' round
// trip and the converter's passing of the frame to its line and of the reply back. A switched
// LAN's round trip is well under a millisecond and a converter forwards within one or two;
// 5 ms leaves room for a busy network and computer without slowing a scan much. A routed
// network, Wi-Fi or a VPN needs more (--net-margin).
constexpr uint32_t kDefaultNetMarginMs = 5;
constexpr uint32_t kMaxNetMarginMs = 60000;

// Once the converter's own round trips of the session are timed, the margin is measured instead:
// four times the median of what a round trip took beyond its line time and the module's
// turnaround, at least 1 ms. The round trips show the network, the converter and the
// scheduling of both ends as they are, so the fixed margin for scheduling goes too.
constexpr int kNetMarginMedians = 4;
constexpr std::chrono::microseconds kMinMeasuredNetMargin{1000};
// What a round trip at `rate` that took `took` spent beyond its line time and turnaround.
std::chrono::microseconds BeyondTheLine(std::chrono::microseconds took, uint32_t rate);
// The margin from what the round trips spent beyond the line (BeyondTheLine), none empty.
std::chrono::microseconds MeasuredNetMargin(std::vector<std::chrono::microseconds> beyondLine);

// The LAN library's code for a converter that the network reports unreachable: a scan that
// meets it stops, since every address would meet it.
constexpr uint32_t kResultUnreachable = 34;

// How long each probe of a scan waits for its reply.
struct ProbeWaitRule {
    bool Lan = false;                      // through a LAN converter
    std::optional<uint32_t> TimeoutMs;     // --timeout: a fixed wait on any link
    std::optional<uint32_t> UdpTimeoutMs;  // --udp-timeout: the LAN library waits it, first
    uint32_t NetMarginMs = kDefaultNetMarginMs;
    bool NetMarginGiven = false;  // --net-margin: never measured
    // The margin measured from the link's round trips (MeasuredNetMargin), once there are any.
    std::optional<std::chrono::microseconds> MeasuredMargin;
};
// A wait the options fix, or what a reply at `rate` needs (ProbeTimeoutMs), through a LAN
// converter with the network's margin added; with a measured margin, the line time with its 5 %,
// the turnaround and that margin. ProbeWait rounded up to whole milliseconds.
uint32_t ProbeWaitMs(const ProbeWaitRule& rule, uint32_t rate);
// The same to the microsecond: with a measured margin it need not be whole milliseconds (the
// LAN library takes it through LinkSetWait, link/LinkWait.h).
std::chrono::microseconds ProbeWait(const ProbeWaitRule& rule, uint32_t rate);

}  // namespace rqlink
