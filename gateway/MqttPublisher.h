#pragma once
// serve --mqtt: the modules' values to an MQTT broker as a Sparkplug B edge node. Births when
// connected (NBIRTH, then a DBIRTH for each module that answers), DDATA by exception as the
// poll threads read values, DDEATH when a module stops answering and a DBIRTH when it answers
// again, NDEATH as the connection's will. NCMD Rebirth publishes the births again; DCMD writes
// outputs through the poll thread, as a Modbus client's write. With the broker away the polls
// go on; the client connects again with a growing pause and publishes fresh births, never the
// data it could not send. An MQTT 3.1.1 client of the system's MQTT library on a thread of its
// own; a second thread publishes, so that a slow broker never holds up a poll thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/MqttSettings.h"
#include "gateway/ServePoller.h"
#include "gateway/SparkplugPayload.h"

struct mosquitto;
struct mosquitto_message;

namespace ctl {

// A module published: its poll thread, its bus address there, and its Sparkplug device name.
struct MqttDevice {
    ServePoller* Poller = nullptr;
    uint8_t Address = 0;
    std::string Id;
};

class MqttPublisher {
  public:
    using Log = std::function<void(const std::string&)>;
    // Throws Failure when the client cannot be set up (the TLS files refused).
    MqttPublisher(MqttSettings settings, std::vector<MqttDevice> devices, Log log);
    ~MqttPublisher();  // Stop
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Before the poll threads start: each of them tells this publisher what it reads.
    void WatchPollers();
    // Starts connecting and publishing.
    void Start();
    // NDEATH and a clean disconnect when connected; then the threads end.
    void Stop();

    // "mqtt://host:port".
    std::string BrokerText() const;

  private:
    struct Device {
        MqttDevice Module;
        std::string Suffix;  // "/node/device" of its topics
        // Under mutex_: told by the poll thread.
        bool Dirty = false;
        bool Answering = false;
        sparkplug::ReplyTimes Times;
        // The publishing thread's own.
        bool Born = false;
        sparkplug::DeviceImage Published;
    };
    struct Command {
        std::string Topic;
        std::string Payload;
    };

    void Told(const ServePoller* poller, const PollEvent& event);
    void RunNetwork();
    void RunPublishing();
    void PublishBirths();
    void Update(Device& d, uint64_t nowMs);
    void Handle(const Command& command);
    void HandleDeviceCommand(Device& d, const std::string& payload);
    bool Publish(const std::string& topic, const std::string& payload, int qos = 0);
    uint64_t NextSeq();
    std::string Topic(const char* kind) const;  // of the node
    void SetWill();
    void LogOnce(const std::string& line);  // unless it was the last line of the network thread
    // Waits `ms` unless stopping; false when stopping.
    bool Pause(uint32_t ms);

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    // What the pollers' watchers reach this publisher through, so that a poller still running
    // when this publisher is gone tells nobody.
    struct Relay {
        std::mutex Mutex;
        MqttPublisher* To = nullptr;
    };

    const MqttSettings settings_;
    Log log_;
    std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
    std::vector<std::unique_ptr<Device>> devices_;
    mosquitto* client_ = nullptr;
    std::thread network_;
    std::thread publishing_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;         // the publishing thread ends
    bool stopNetwork_ = false;  // the network thread ends once disconnected
    bool online_ = false;       // connected and acknowledged
    bool birthsDue_ = false;
    std::deque<Command> commands_;
    // The network thread's: the session's birth/death sequence number and its last line.
    uint64_t bdSeq_ = 0;
    std::string lastLine_;
    // The publishing thread's.
    uint64_t seq_ = 0;
};

}  // namespace ctl
