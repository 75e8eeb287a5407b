#pragma once
// What a bus scan probes and how long each probe waits.
#include <chrono>
#include <cstdint>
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

}  // namespace ctl
