// serve --mqtt: the publisher beside the Modbus TCP server, or alone.
#include "gateway/ServeMqtt.h"

#include <iostream>
#include <mutex>

#include "platform/LocalTime.h"
#include "service/Errors.h"
#include "service/Interrupt.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

constexpr std::chrono::milliseconds kInterruptCheck{100};

// Shared by the poll threads and the publisher, which are all given LogLine when MQTT runs alone.
std::mutex logMutex;

// One line on standard error with the local time, whole, whichever thread writes it.
void LogLine(const std::string& text) {
    const std::lock_guard<std::mutex> lock(logMutex);
    std::cerr << platform::IsoTimeNow() << " rq270ctl serve: " << text << std::endl;
}

// The name becomes one level of a topic, so a configured "Pump/1" turns into "Pump_1". A module
// without a name at address 7 is "module-7".
std::string DeviceName(const ServedModule& module) {
    if (!module.Name.empty()) return SparkplugName(module.Name);
    return "module-" + std::to_string(module.Address);
}

}  // namespace

std::unique_ptr<MqttPublisher> MqttOf(const std::vector<ServedLink>& links,
                                      const std::vector<std::unique_ptr<ServePoller>>& pollers,
                                      const ServeSettings& settings,
                                      const MqttPublisher::Log& log) {
    if (!settings.Mqtt) return nullptr;
    std::vector<MqttDevice> devices;
    // Links and pollers are paired by position, so both lists must be in the same order; the
    // double bound keeps a shorter list from being overrun.
    for (std::size_t n = 0; n < links.size() && n < pollers.size(); ++n)
        for (const ServedModule& module : links[n].Modules)
            devices.push_back({pollers[n].get(), module.Address, DeviceName(module)});
    // A copy, so that the one switch for writable outputs can be put in without touching the
    // caller's settings.
    MqttSettings mqtt = *settings.Mqtt;
    mqtt.Writable = settings.Writable;
    auto publisher = std::make_unique<MqttPublisher>(mqtt, devices, log);
    // Done before the publisher is handed back, because the caller starts the pollers next and
    // they read their watcher without a lock.
    publisher->WatchPollers();
    std::string names;
    for (const MqttDevice& d : devices) names += (names.empty() ? "" : ", ") + d.Id;
    log(Format(settings.Writable
                   ? Tr("publishing Sparkplug B to %s as group %s, node %s, devices %s, outputs "
                        "writable")
                   : Tr("publishing Sparkplug B to %s as group %s, node %s, devices %s, read-only"),
               {publisher->BrokerText(), mqtt.Group, mqtt.Node, names}));
    return publisher;
}

int ServeMqttOnly(const std::vector<ServedLink>& links, const ServeSettings& settings) {
    const std::vector<std::unique_ptr<ServePoller>> pollers = PollersOf(links, settings);
    // Needs settings with MQTT in them: MqttOf returns null without, and the pointer is used
    // unchecked below.
    const std::unique_ptr<MqttPublisher> mqtt = MqttOf(links, pollers, settings, LogLine);
    for (const auto& poller : pollers) poller->Start();
    mqtt->Start();
    while (!Interrupted()) SleepUnlessInterrupted(kInterruptCheck);
    // The pollers end first, so that the events of their last pass still find a running publisher.
    for (const auto& poller : pollers) poller->Stop();
    mqtt->Stop();
    LogLine(Tr("stopped"));
    return kExitOk;
}

}  // namespace ctl
