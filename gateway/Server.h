#pragma once
// The Modbus TCP gateway: the module's values to Modbus TCP clients from a poll thread's
// latest reading (gateway/ServePoller), the outputs written from coils when allowed. Our own
// sockets and framing (gateway/ModbusFrames), so that no client can make the loop wait on it;
// libmodbus builds the replies.
#include <cstdint>
#include <optional>
#include <string>

#include "service/ModuleLink.h"

namespace ctl {

// Where the gateway listens: a numeric address and a TCP port.
struct Listen {
    std::string Address = "127.0.0.1";
    uint32_t Port = 0;
    bool Ipv6 = false;
};

struct ServeSettings {
    Listen Where;
    uint32_t Unit = 1;        // the Modbus unit id answered
    uint32_t PollMs = 0;      // 0: as fast as the link allows
    uint32_t MaxClients = 8;  // connections served at once
    bool Writable = false;    // coils write the outputs
    // The poll thread's (gateway/ServePoller.h, PollerSettings).
    uint32_t ConfigEveryMs = 10000;
    std::optional<uint32_t> StaleMs;
    std::string StateFile;
    std::optional<uint32_t> WatchdogS;
    uint32_t SafeOutputs = 0;
};

// Serves the module of `link` (open) until an interrupt; throws Failure when it cannot set up
// or listen. Returns the exit code.
int ServeModbusTcp(ModuleLink& link, const ServeSettings& settings);

}  // namespace ctl
