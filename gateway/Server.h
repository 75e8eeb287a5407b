#pragma once
// The Modbus TCP gateway: the values of one or more modules to Modbus TCP clients, each module
// at its own unit identifier, from the latest reading of its link's poll thread
// (gateway/ServePoller); the outputs written from coils and the output word's registers when
// allowed. The sockets (gateway/TcpConnections), the framing (gateway/ModbusFrames), the
// checks (gateway/ModbusChecks) and the replies (gateway/ModbusReplies) are ours, so that no
// client can make another wait.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/GatewaySecurity.h"
#include "gateway/MqttSettings.h"
#include "gateway/ServePoller.h"
#include "gateway/TcpConnections.h"

namespace ctl {

class ModuleLink;

// A module served: its bus address on its link and the unit identifier that asks for it.
struct ServedModule {
    uint8_t Address = 0;
    uint8_t Unit = 1;
    std::string Name;  // its Sparkplug device name; empty: "module-ADDRESS"
};

// A link (open) and the modules behind it, polled by one thread.
struct ServedLink {
    ModuleLink* Link = nullptr;
    std::vector<ServedModule> Modules;
    std::string StateFile;  // where its modules' output words are kept ("": nowhere)
};

struct ServeSettings {
    Listen Where;
    ConnectionLimits Limits;
    PollerSettings Polling;
    bool Writable = false;  // coils and the output word write the outputs (plain TCP)
    GatewaySecurity Security;

    // serve --mqtt, beside Modbus TCP or alone (ModbusTcp false).
    bool ModbusTcp = true;
    std::optional<MqttSettings> Mqtt;
};

// One poller for each link, of its modules, keeping its words where the link says.
std::vector<std::unique_ptr<ServePoller>> PollersOf(const std::vector<ServedLink>& links,
                                                    const ServeSettings& settings);

// Serves the modules of `links` until an interrupt; throws Failure when it cannot set up or
// listen. Returns the exit code.
int ServeModbusTcp(const std::vector<ServedLink>& links, const ServeSettings& settings);

}  // namespace ctl
