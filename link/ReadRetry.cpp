/*
 * Wraps ModuleRequest with at most one repeat, decided by the result code and a fixed list of read
 * commands.
 */
#include "link/ReadRetry.h"

namespace rqlink {

bool Repeatable(uint8_t command) {
    switch (command) {
        case ReadChannel:
        case ReadStatus:
        case ReadConfig:
        case ReadIdentity:
            return true;
        default:
            return false;
    }
}

void ModuleRequestRetried(ReadRetry* retry, uint8_t kind, uint32_t handle, uint8_t address,
                          uint8_t command, uint8_t channel, uint8_t& b0, uint8_t& b1, uint8_t& b2,
                          uint8_t& b3, uint8_t& b4, uint8_t& result, ReplyBuffer& reply) {
    // A failed request clears B0-B4: the second goes out with what the first was given.
    const uint8_t sent[5] = {b0, b1, b2, b3, b4};
    ModuleRequest(kind, handle, address, command, channel, b0, b1, b2, b3, b4, result, reply);
    // ModuleRequest returns without touching result when handle is 0, so a 1 left there by the
    // caller would otherwise count as a timeout.
    if (retry == nullptr || handle == 0 || result != kResultTimeout || !Repeatable(command)) return;
    ++retry->Retries;
    b0 = sent[0];
    b1 = sent[1];
    b2 = sent[2];
    b3 = sent[3];
    b4 = sent[4];
    // This outcome is final: a second timeout stays in result, with B0-B4 cleared again.
    ModuleRequest(kind, handle, address, command, channel, b0, b1, b2, b3, b4, result, reply);
}

}  // namespace rqlink
