/*
 * Asks the module for each selected analog input in ascending order and gathers the values, the
 * Result codes and a bit mask of the inputs read.
 */
#include "link/AinPass.h"

#include "protocol/ModuleCommands.h"

namespace rqlink {

AinPassResult ReadAinPass(const ModuleCall& request,
                          const std::array<const char*, kAinInputCount>& units, uint8_t inputs,
                          AinFailure failure) {
    AinPassResult pass;
    std::array<uint8_t, 5> b{};
    for (int i = 0; i < kAinInputCount; ++i) {
        if (((inputs >> i) & 1) == 0) continue;
        const auto input = static_cast<std::size_t>(i);
        const uint8_t result = request(ReadChannel, static_cast<uint8_t>(i), b);
        pass.Results[input] = result;
        if (result != 0) {
            // Under GoesOn a later failure leaves the first one in place; a failed input keeps its
            // default value and a clear bit in Read.
            if (pass.FailedInput < 0) pass.FailedInput = i;
            if (failure == AinFailure::EndsThePass) break;
            continue;
        }
        pass.Read = static_cast<uint8_t>(pass.Read | (1u << i));
        pass.Values[input] = AinValueOf(b[1], b[2], b[3], b[4], units[input]);
    }
    return pass;
}

}  // namespace rqlink
