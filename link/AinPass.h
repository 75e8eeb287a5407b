#pragma once
// One pass over the analog inputs, as every reader of them makes it (rq270ctl read, the
// commissioning report, the studio's trend): each request sends the bytes the previous one of
// the pass returned, as the live window does, and each reading becomes a value in its input's
// unit.
#include <array>
#include <cstdint>
#include <functional>

#include "link/AnalogValue.h"
#include "link/ConfigMemory.h"

namespace rqlink {

// One request to the module over an open link, B0-B4 in and out of `b`; returns its Result.
using ModuleCall =
    std::function<uint8_t(uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b)>;

struct AinPassResult {
    std::array<AinValue, kAinInputCount> Values{};
    std::array<uint8_t, kAinInputCount> Results{};  // of each input asked (0: read)
    uint8_t Read = 0;                               // bit n: AINn was read
    int FailedInput = -1;                           // the first input that failed; -1: none
};

// What a failed input does to the pass: ends it (a reading is the whole pass or nothing) or
// leaves the others to be read.
enum class AinFailure { EndsThePass, GoesOn };

// Reads each input of `inputs` (bit n: AINn) in order, in the units `units` names.
AinPassResult ReadAinPass(const ModuleCall& request,
                          const std::array<const char*, kAinInputCount>& units,
                          uint8_t inputs = 0x3F, AinFailure failure = AinFailure::EndsThePass);

}  // namespace rqlink
