#pragma once
// What a bus scan probes and how long each probe waits.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

struct AddressRange {
    uint8_t First = 0;
    uint8_t Last = 255;
    std::size_t Count() const { return static_cast<std::size_t>(Last - First) + 1; }
};
// "A-B" or "A" (0-255, A <= B); throws UsageError.
AddressRange ParseAddressRange(const std::string& text);
// "all" or "R1,R2,..." (rates of the baud table); throws UsageError.
std::vector<uint32_t> ParseBauds(const std::string& text);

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

}  // namespace ctl
