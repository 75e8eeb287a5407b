#pragma once
// What a bus scan probes; how long each probe waits is link/ProbeWait.h.
#include <cstdint>
#include <string>
#include <vector>

#include "link/ProbeWait.h"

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

// The probes' waits are link/'s rule, shared with the studio.
using rqlink::kDefaultNetMarginMs;
using rqlink::kMaxNetMarginMs;
using rqlink::kProbeTurnaround;
using rqlink::ProbeFloor;
using rqlink::ProbeTimeoutMs;
using rqlink::ProbeWaitMs;
using rqlink::ProbeWaitRule;

}  // namespace ctl
