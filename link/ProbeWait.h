#pragma once
// How long a bus scan's probe waits for a reply: the time the probe needs on a line at its
// speed, with margins for the scheduling of both ends and, through a LAN converter, the
// network. rq270ctl scan and the studio's scan share it.
#include <chrono>
#include <cstdint>
#include <optional>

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

// How long each probe of a scan waits for its reply.
struct ProbeWaitRule {
    bool Lan = false;                      // through a LAN converter
    std::optional<uint32_t> TimeoutMs;     // --timeout: a fixed wait on any link
    std::optional<uint32_t> UdpTimeoutMs;  // --udp-timeout: the LAN library waits it, first
    uint32_t NetMarginMs = kDefaultNetMarginMs;
};
// A wait the options fix, or what a reply at `rate` needs (ProbeTimeoutMs), through a LAN
// converter with the network's margin added.
uint32_t ProbeWaitMs(const ProbeWaitRule& rule, uint32_t rate);

}  // namespace rqlink
