#pragma once
// Opening a link and asking the module who it is, as the connection dialog and rq270ctl both
// do: the parameter block that Init of a kind takes, and the three identity requests.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/Dekl.h"
#include "link/Txxx417.h"

namespace rqlink {

struct ReadRetry;

// The block for `data.Kind`: `portOrBase` in word 0 for the COM port and the ISA card, the
// LAN converter's IP text (by address: `data` must outlive Init), UDP port and UDP timeout;
// zeros for the PCI card and the USB converter.
LinkParamBlock LinkParamsFor(const TData& data, uint32_t portOrBase);
// Word 0 for the port or card that `data` names: the COM port number or the ISA base address.
uint32_t StoredPortOrBase(const TData& data);

struct ModuleIdentity {
    static constexpr int kParts = 3;
    std::array<std::string, kParts> Parts;  // four characters each, UTF-8, blanks kept
    uint8_t Result = kResultOk;             // the Result of the request that failed, else 0

    std::string Name() const { return Parts[0] + Parts[1]; }  // eight characters
    const std::string& Version() const { return Parts[2]; }
    // As the status bars show it: "RQ-270   v.1.03".
    std::string Text() const { return Name() + " v." + Version(); }
};

// The three identity requests, channel 0 to 2; the module's extra byte of each reply goes out
// again with the next request. Stops at the first that fails. `afterEach` (when given) hears
// each request's Result before the next request goes out. With `retry`, a request that timed
// out is asked once more (link/ReadRetry.h).
ModuleIdentity ReadModuleIdentity(uint8_t kind, uint32_t handle, uint8_t address,
                                  const std::function<void(uint8_t result)>& afterEach = nullptr,
                                  ReadRetry* retry = nullptr);

}  // namespace rqlink
