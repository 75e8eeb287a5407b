#pragma once
// A read whose reply did not come is asked once more before it counts as failed: one datagram
// lost on the way or a burst of noise on the line should not fail a module when asking again
// changes nothing on it. rq270ctl and the studio ask for it; the program's windows never do
// (their requests stay as they are).
#include <cstdint>

#include "link/Txxx417.h"

namespace rqlink {

// The libraries' result "no reply within the time"; nothing else is asked again.
constexpr uint8_t kResultTimeout = 1;

// A link's opt-in, and how many requests it has asked once more so far.
struct ReadRetry {
    uint32_t Retries = 0;
};

// Whether asking `command` again leaves the module as asking it once did: the identity, the
// configuration, the inputs and the status register read. A write or a clear never is, as the
// module may have taken the first one and only its reply was lost.
bool Repeatable(uint8_t command);

// ModuleRequest; with `retry`, a repeatable request that timed out is asked once more with
// the bytes it first went out with, and counted in retry->Retries. Without it, ModuleRequest
// alone.
void ModuleRequestRetried(ReadRetry* retry, uint8_t kind, uint32_t handle, uint8_t address,
                          uint8_t command, uint8_t channel, uint8_t& b0, uint8_t& b1, uint8_t& b2,
                          uint8_t& b3, uint8_t& b4, uint8_t& result, ReplyBuffer& reply);

}  // namespace rqlink
