#pragma once
// serve's options of MQTT (--mqtt, --group, --node, --deadband, --mqtt-tls, --mqtt-cert,
// --mqtt-key, --mqtt-login) into the gateway's MQTT settings.
#include <optional>

#include "gateway/MqttSettings.h"

namespace ctl {

class CommandArguments;

// None without --mqtt; throws UsageError for an option that is wrong or needs another.
std::optional<MqttSettings> ParseMqttOptions(const CommandArguments& args);

}  // namespace ctl
