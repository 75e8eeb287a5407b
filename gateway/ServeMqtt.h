#pragma once
// serve --mqtt, beside Modbus TCP or alone: the Sparkplug publisher of the modules served.
#include <memory>
#include <string>
#include <vector>

#include "gateway/MqttPublisher.h"
#include "gateway/Server.h"

namespace ctl {

// The publisher of `links`' modules on their `pollers` (one a link, in the same order) when
// `settings` ask for MQTT, else none. It watches the pollers: made before they start, stopped
// after they stop.
std::unique_ptr<MqttPublisher> MqttOf(const std::vector<ServedLink>& links,
                                      const std::vector<std::unique_ptr<ServePoller>>& pollers,
                                      const ServeSettings& settings, const MqttPublisher::Log& log);

// Publishes the modules of `links` to the broker alone, without Modbus TCP, until an interrupt.
// Returns the exit code.
int ServeMqttOnly(const std::vector<ServedLink>& links, const ServeSettings& settings);

}  // namespace ctl
