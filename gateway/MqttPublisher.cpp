/*
 * Publishes the polled modules to an MQTT broker as Sparkplug devices and takes output commands
 * back to their pollers. The pollers' events arrive in Told, the network thread runs the mosquitto
 * loop with its callbacks, and the publishing thread builds the births, data and device deaths.
 * They meet in the fields under mutex_ and wake each other through wake_; events and callbacks
 * only note what happened, and the publishing thread acts on it. Each session starts with an
 * NBIRTH and the births of the answering devices, after which changes go out. Stop ends the
 * publishing thread before the network thread, so that NDEATH can still leave.
 */
#include "gateway/MqttPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/Version.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

using Clock = std::chrono::steady_clock;
using namespace sparkplug;

constexpr char kNamespace[] = "spBv1.0/";
// Values go stale without a poll: a look at every module this often publishes their quality.
constexpr std::chrono::milliseconds kQualityCheck{250};
// How long a stop waits for NDEATH and the disconnect to leave.
constexpr std::chrono::milliseconds kStopBound{2000};
// The longest one mosquitto_loop call waits for traffic, and so about how late RunNetwork notices
// a stop.
constexpr int kLoopMs = 100;

// mosquitto_lib_init is not thread-safe and belongs to the process, so it runs once however many
// publishers there are.
std::once_flag libraryStarted;

// MOSQ_ERR_ERRNO only says that the reason is in errno, which a later system call may overwrite.
std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

// Wall-clock time, for the payloads' timestamps. Waits and deadlines use the steady Clock, so
// setting the system's time does not shift them.
uint64_t NowMs() {
    return MillisecondsOf(std::chrono::system_clock::now());
}

}  // namespace

// Sets the client up without connecting. The destructor does not run for a constructor that
// throws, so each failing step after mosquitto_new destroys the client itself.
MqttPublisher::MqttPublisher(MqttSettings settings, std::vector<MqttDevice> devices, Log log)
    : settings_(std::move(settings)), log_(std::move(log)) {
    std::call_once(libraryStarted, [] { mosquitto_lib_init(); });
    relay_->To = this;
    for (MqttDevice& module : devices) {
        auto d = std::make_unique<Device>();
        // The end of the device's topics: node n1 and module m2 give "/n1/m2", which Update puts
        // behind the message type, as in spBv1.0/g/DDATA/n1/m2.
        d->Suffix = "/" + settings_.Node + "/" + module.Id;
        d->Module = std::move(module);
        devices_.push_back(std::move(d));
    }
    // A broker drops the older of two clients with the same id, so two gateways must not share
    // both group and node.
    const std::string id = "rq270ctl-" + settings_.Group + "-" + settings_.Node;
    // A clean session: the broker keeps no subscriptions between connections, which is why
    // OnConnect subscribes each time. `this` comes back to the callbacks as `self`.
    client_ = mosquitto_new(id.c_str(), true, this);
    if (client_ == nullptr) throw Failure(Tr("the MQTT client cannot be set up"));
    // The library must be told, as its own thread is not used here: one thread runs the loop while
    // others publish and disconnect.
    mosquitto_threaded_set(client_, true);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, OnConnect);
    mosquitto_disconnect_callback_set(client_, OnDisconnect);
    mosquitto_message_callback_set(client_, OnMessage);
    if (!settings_.User.empty()) {
        const int rc =
            mosquitto_username_pw_set(client_, settings_.User.c_str(), settings_.Password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(client_);
            throw Failure(Format(Tr("--mqtt-login: %s"), {ErrorText(rc)}));
        }
    }
    if (settings_.Tls) {
        // The library takes null, not an empty name, as no client certificate.
        const char* cert = settings_.CertFile.empty() ? nullptr : settings_.CertFile.c_str();
        const char* key = settings_.KeyFile.empty() ? nullptr : settings_.KeyFile.c_str();
        const int rc =
            mosquitto_tls_set(client_, settings_.CaFile.c_str(), nullptr, cert, key, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(client_);
            throw Failure(Format(Tr("--mqtt-tls: the certificate files cannot be used (%s)"),
                                 {ErrorText(rc)}));
        }
    }
}

// The watchers left with the pollers share relay_, so it is emptied first; taking its mutex also
// waits for a Told still running. The client goes last because both threads use it until Stop has
// joined them.
MqttPublisher::~MqttPublisher() {
    {
        const std::lock_guard<std::mutex> lock(relay_->Mutex);
        relay_->To = nullptr;
    }
    Stop();
    mosquitto_destroy(client_);
}

// A colon in the host marks an IPv6 address, whose brackets keep its colons apart from the port's.
std::string MqttPublisher::BrokerText() const {
    const bool v6 = settings_.Host.find(':') != std::string::npos;
    return std::string(settings_.Tls ? "mqtts://" : "mqtt://") + (v6 ? "[" : "") + settings_.Host +
           (v6 ? "]" : "") + ":" + std::to_string(settings_.Port);
}

std::string MqttPublisher::Topic(const char* kind) const {
    return kNamespace + settings_.Group + "/" + kind + "/" + settings_.Node;
}

// A poller may serve several devices and is watched once, or Told would run several times for each
// event.
void MqttPublisher::WatchPollers() {
    std::vector<ServePoller*> pollers;
    for (const auto& d : devices_)
        if (std::find(pollers.begin(), pollers.end(), d->Module.Poller) == pollers.end())
            pollers.push_back(d->Module.Poller);
    for (ServePoller* poller : pollers)
        poller->Watch([relay = relay_, poller](const PollEvent& event) {
            // Held during the whole of Told, which then takes mutex_. Code that holds mutex_ must
            // therefore not take this one, or the two could deadlock.
            const std::lock_guard<std::mutex> lock(relay->Mutex);
            if (relay->To != nullptr) relay->To->Told(poller, event);
        });
}

// Only notes the event and wakes the publishing thread, so the poller does not wait for the
// broker.
void MqttPublisher::Told(const ServePoller* poller, const PollEvent& event) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& d : devices_) {
        // Two links may have a module at the same address.
        if (d->Module.Poller != poller || d->Module.Address != event.Address) continue;
        switch (event.Kind) {
            case PollEvent::What::Value:
                // The event's value serves as the index, so its numbering must match the places in
                // Polled.
                d->Times.Polled[static_cast<std::size_t>(event.Value)] = MillisecondsOf(event.At);
                break;
            case PollEvent::What::Pass:
                d->Answering = event.Answered;
                break;
            case PollEvent::What::Written:
                d->Times.Outputs = MillisecondsOf(event.At);
                break;
        }
        d->Dirty = true;
    }
    wake_.notify_all();
}

// To be called once: assigning to a std::thread that is still joinable ends the program.
void MqttPublisher::Start() {
    network_ = std::thread([this] { RunNetwork(); });
    publishing_ = std::thread([this] { RunPublishing(); });
}

// The publishing thread is joined first, so no data can follow NDEATH, and the network thread runs
// on to send it. A second call, such as the destructor's after an explicit stop, finds both flags
// set and returns.
void MqttPublisher::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ && stopNetwork_) return;
        stop_ = true;
    }
    wake_.notify_all();
    if (publishing_.joinable()) publishing_.join();
    bool online = false;
    uint64_t bdSeq = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        online = online_;
        bdSeq = bdSeq_;
    }
    // A clean disconnect sends no will: the node's death is told by the node itself.
    if (online) {
        // The bdSeq is that of the session's NBIRTH, by which a host knows which session ended.
        Publish(Topic("NDEATH"), NodeDeath(bdSeq, NowMs()), 0);
        mosquitto_disconnect(client_);
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set only after both calls above: once RunNetwork sees it, the messages have at most
        // kStopBound left.
        stopNetwork_ = true;
    }
    wake_.notify_all();
    if (network_.joinable()) network_.join();
}

// Waits out the time between two attempts; false means the network thread is to end. The condition
// keeps the wake-ups meant for the publishing thread from cutting the pause short.
bool MqttPublisher::Pause(uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopNetwork_; });
    return !stopNetwork_;
}

// Must come before each connect, as MQTT carries the will in the connect request. Its timestamp is
// therefore from before the session, not from the node's death.
void MqttPublisher::SetWill() {
    uint64_t bdSeq = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        bdSeq = bdSeq_;
    }
    const std::string death = NodeDeath(bdSeq, NowMs());
    mosquitto_will_set(client_, Topic("NDEATH").c_str(), static_cast<int>(death.size()),
                       death.data(), 1, false);
}

// Compares with the last line only, so a broker that stays away is logged once and not at each
// attempt. Its callers all run on the network thread, so lastLine_ needs no lock.
void MqttPublisher::LogOnce(const std::string& line) {
    if (line == lastLine_) return;
    lastLine_ = line;
    log_(line);
}

// Each turn of the outer loop is one attempt and, if it succeeds, one session. The pause doubles
// up to the longest: 1000 ms with a limit of 5000 gives 1000, 2000, 4000, 5000. A session that was
// online sets it back to the first.
void MqttPublisher::RunNetwork() {
    uint32_t retry = settings_.RetryFirstMs;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopNetwork_) break;
        }
        // Each session's will carries its own bdSeq, as its NBIRTH does.
        SetWill();
        // Connected in the loop below, so that a stop need not wait for a broker that does
        // not answer.
        int rc = mosquitto_connect_async(client_, settings_.Host.c_str(), settings_.Port,
                                         static_cast<int>(settings_.KeepAliveS));
        if (rc == MOSQ_ERR_SUCCESS) {
            std::optional<Clock::time_point> bound;
            // The callbacks run inside this call and take mutex_, so it must not be held here. The
            // code that ends the loop stays in rc for the log lines below.
            while ((rc = mosquitto_loop(client_, kLoopMs, 1)) == MOSQ_ERR_SUCCESS) {
                bool stopping = false;
                bool online = false;
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    stopping = stopNetwork_;
                    online = online_;
                }
                if (!stopping) continue;
                // Not connected yet: nothing to say goodbye with.
                if (!online) break;
                // NDEATH and the disconnect are on their way: a bounded while for them.
                if (!bound) bound = Clock::now() + kStopBound;
                if (Clock::now() > *bound) break;
            }
        }
        bool wasOnline = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            wasOnline = online_;
            // From here the publishing thread discards commands and changes until OnConnect sets
            // the flag again.
            online_ = false;
            if (stopNetwork_) break;
            // Only a session that was online uses its number up; a failed attempt sent no birth
            // and keeps it. 255 is followed by 0. The number stays fixed during a session, so
            // will, NBIRTH and NDEATH agree.
            if (wasOnline) bdSeq_ = (bdSeq_ + 1) % 256;
        }
        if (wasOnline) {
            retry = settings_.RetryFirstMs;
            LogOnce(Format(Tr("the MQTT broker %s went away (%s): connecting again"),
                           {BrokerText(), ErrorText(rc)}));
        } else if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_CONN_REFUSED) {
            // A refused connection is left out here because OnConnect has logged it with the
            // broker's own reason.
            LogOnce(Format(Tr("the MQTT broker %s cannot be reached (%s): trying again, the "
                              "values kept meanwhile"),
                           {BrokerText(), ErrorText(rc)}));
        }
        mosquitto_disconnect(client_);
        if (!Pause(retry)) break;
        retry = std::min(retry * 2, settings_.RetryLongestMs);
    }
}

// Here rc is the broker's answer to the connect request, not a library error, hence
// mosquitto_connack_string.
void MqttPublisher::OnConnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    if (rc != 0) {
        p->LogOnce(Format(Tr("the MQTT broker %s refused the connection: %s"),
                          {p->BrokerText(), mosquitto_connack_string(rc)}));
        return;
    }
    const std::string ncmd = p->Topic("NCMD");
    const std::string dcmd = kNamespace + p->settings_.Group + "/DCMD/" + p->settings_.Node + "/+";
    // Asked for before the births become due, so that a host's command in answer to a birth finds
    // the subscription under way.
    mosquitto_subscribe(p->client_, nullptr, ncmd.c_str(), 1);
    mosquitto_subscribe(p->client_, nullptr, dcmd.c_str(), 1);
    {
        const std::lock_guard<std::mutex> lock(p->mutex_);
        p->online_ = true;
        p->birthsDue_ = true;
    }
    p->wake_.notify_all();
    p->LogOnce(Format(Tr("connected to the MQTT broker %s as Sparkplug node %s/%s"),
                      {p->BrokerText(), p->settings_.Group, p->settings_.Node}));
}

// Cancels births not yet sent, and no more: online_ stays set because RunNetwork still has to
// learn from it that there was a session.
void MqttPublisher::OnDisconnect(mosquitto*, void* self, int) {
    auto* p = static_cast<MqttPublisher*>(self);
    const std::lock_guard<std::mutex> lock(p->mutex_);
    p->birthsDue_ = false;
}

// The library frees the message after the callback, so topic and payload are copied. The command
// is queued because handling it may publish births, which use seq_ and the devices' published
// state without a lock.
void MqttPublisher::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* p = static_cast<MqttPublisher*>(self);
    Command c;
    c.Topic = message->topic;
    if (message->payloadlen > 0)
        c.Payload.assign(static_cast<const char*>(message->payload),
                         static_cast<std::size_t>(message->payloadlen));
    {
        const std::lock_guard<std::mutex> lock(p->mutex_);
        p->commands_.push_back(std::move(c));
    }
    p->wake_.notify_all();
}

// True means that the library accepted the message, not that it arrived. Nothing is retained by
// the broker.
bool MqttPublisher::Publish(const std::string& topic, const std::string& payload, int qos) {
    return mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, false) == MOSQ_ERR_SUCCESS;
}

// One count for the node's and its devices' messages, 0 to 255 and then 0 again. Take a number
// only for a message that is sent: a host reads a gap as a loss. Only the publishing thread calls
// this, so it needs no lock.
uint64_t MqttPublisher::NextSeq() {
    const uint64_t seq = seq_;
    seq_ = (seq_ + 1) % 256;
    return seq;
}

// Collects the work under mutex_ and publishes after releasing it, so that neither pollers nor
// callbacks wait for the sending.
void MqttPublisher::RunPublishing() {
    auto check = Clock::now() + kQualityCheck;
    bool wasOnline = false;
    for (;;) {
        std::deque<Command> commands;
        std::vector<Device*> dirty;
        bool births = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Changes while offline do not count as work, so the thread sleeps until the next
            // check instead of waking for each poll.
            const auto ready = [&] {
                if (stop_) return true;
                if (!online_) return false;
                if (birthsDue_ || !commands_.empty()) return true;
                for (const auto& d : devices_)
                    if (d->Dirty) return true;
                return false;
            };
            // Returns at `check` even when nothing is ready; that pass is how a value gone stale
            // without any event gets published.
            wake_.wait_until(lock, check, ready);
            if (stop_) return;
            const bool online = online_;
            if (!online) {
                // Nothing is kept for the broker: the births after it returns carry the values.
                wasOnline = false;
                commands_.clear();
                for (auto& d : devices_) d->Dirty = false;
                // A check time left in the past would make the next wait return at once and the
                // loop spin.
                if (Clock::now() >= check) check = Clock::now() + kQualityCheck;
                continue;
            }
            // The flag also catches a reconnection so quick that this thread did not see the node
            // offline.
            births = birthsDue_ || !wasOnline;
            birthsDue_ = false;
            wasOnline = true;
            commands.swap(commands_);
            const bool all = Clock::now() >= check;
            if (all) check = Clock::now() + kQualityCheck;
            for (auto& d : devices_) {
                if (d->Dirty || all) dirty.push_back(d.get());
                d->Dirty = false;
            }
        }
        // Births come first, because they restart the sequence and hosts need them before any
        // data. The updates afterwards send only what has changed since.
        if (births) PublishBirths();
        for (const Command& c : commands) Handle(c);
        const uint64_t now = NowMs();
        for (Device* d : dirty) Update(*d, now);
    }
}

// The sequence restarts so that NBIRTH carries 0. Clearing Born makes Update send a full birth for
// each answering device and nothing for a silent one: with the first of two silent, the second's
// DBIRTH carries 1.
void MqttPublisher::PublishBirths() {
    uint64_t bdSeq = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        bdSeq = bdSeq_;
    }
    seq_ = 0;
    const uint64_t now = NowMs();
    Publish(Topic("NBIRTH"),
            NodeBirth(bdSeq, NextSeq(), now, "rq270ctl serve " + std::string(platform::kVersion)));
    for (auto& d : devices_) {
        d->Born = false;
        Update(*d, now);
    }
}

// Sends at most one message: a death when the device stops answering, a birth when it is new or
// has to be described again, otherwise its changes. Told writes Answering and Times, so they are
// copied under the lock; Born and Published belong to the publishing thread.
void MqttPublisher::Update(Device& d, uint64_t nowMs) {
    bool answering = false;
    ReplyTimes times;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        answering = d.Answering;
        times = d.Times;
    }
    const std::string topic = kNamespace + settings_.Group;
    if (!answering) {
        // Only a device that was born gets a death, so a module that stays silent is told once.
        if (d.Born) Publish(topic + "/DDEATH" + d.Suffix, DeviceDeath(NextSeq(), nowMs));
        d.Born = false;
        return;
    }
    const DeviceImage image = ImageOf(d.Module.Poller->Latest(d.Module.Address), times, nowMs);
    // A changed identity counter means that another module answered at the address, so the device
    // is born again even where its values look the same.
    const bool another = d.Born && (NeedsRebirth(d.Published, image) ||
                                    d.Published.Values[kMetricIdentityChanges].Number !=
                                        image.Values[kMetricIdentityChanges].Number);
    if (!d.Born || another) {
        Publish(topic + "/DBIRTH" + d.Suffix,
                DeviceBirth(image, NextSeq(), nowMs, settings_.Writable));
        d.Published = image;
        d.Born = true;
        return;
    }
    // Without changes nothing is sent and no sequence number is taken.
    const std::vector<int> changed = Changes(d.Published, image, settings_.DeadbandPercent);
    if (!changed.empty())
        Publish(topic + "/DDATA" + d.Suffix, DeviceData(image, changed, NextSeq(), nowMs));
}

// Runs on the publishing thread. An NCMD is searched for the rebirth request only and its other
// metrics are ignored; a DCMD goes to the device named at the end of its topic.
void MqttPublisher::Handle(const Command& command) {
    std::vector<CommandMetric> metrics;
    if (command.Topic == Topic("NCMD")) {
        if (!DecodeCommand(command.Payload, metrics)) {
            log_(Tr("an NCMD was refused: it is no Sparkplug B payload"));
            return;
        }
        for (const CommandMetric& m : metrics)
            if (m.Name == "Node Control/Rebirth" && m.Boolean && m.Integer && *m.Integer != 0) {
                log_(Tr("a host asked for a rebirth: the births are published again"));
                PublishBirths();
                // One rebirth answers the whole command, even if it asks twice.
                return;
            }
        return;
    }
    const std::string prefix = kNamespace + settings_.Group + "/DCMD/" + settings_.Node + "/";
    // rfind from position 0 tests whether the topic starts with the prefix; what follows it is the
    // device's id.
    if (command.Topic.rfind(prefix, 0) != 0) return;
    const std::string id = command.Topic.substr(prefix.size());
    for (auto& d : devices_)
        if (d->Module.Id == id) {
            HandleDeviceCommand(*d, command.Payload);
            return;
        }
    // This id comes from the topic, not from the settings, so it goes through Printable before it
    // is logged.
    log_(Format(Tr("a DCMD for %s was refused: no such device is published"), {Printable(id)}));
}

// Nothing reaches the poller until the payload, the outputs it names and the gateway's permission
// to write have passed, in that order. A malformed command is thus reported as such on a read-only
// gateway too.
void MqttPublisher::HandleDeviceCommand(Device& d, const std::string& payload) {
    const std::string id = d.Module.Id;
    std::vector<CommandMetric> metrics;
    OutputCommand outputs;
    std::string error;
    if (!DecodeCommand(payload, metrics)) {
        log_(Format(Tr("a DCMD for %s was refused: it is no Sparkplug B payload"), {id}));
        return;
    }
    if (!OutputsOf(metrics, outputs, error)) {
        log_(Format(Tr("a DCMD for %s was refused: %s"), {id, error}));
        return;
    }
    if (!settings_.Writable) {
        log_(Format(Tr("a DCMD for %s was refused: the gateway is read-only (serve --writable "
                       "lets hosts write the outputs)"),
                    {id}));
        return;
    }
    // The callback takes copies of the log and the id instead of `this`, so it does not depend on
    // the publisher when the write finishes later.
    Log log = log_;
    d.Module.Poller->SubmitWrite(
        d.Module.Address, outputs.Mask, outputs.Values,
        [log, id](ServePoller::WriteOutcome outcome, const std::string& why) {
            switch (outcome) {
                // Nothing is logged; a Written event reaching Told marks the device for its next
                // update.
                case ServePoller::WriteOutcome::Written:
                    break;
                case ServePoller::WriteOutcome::Busy:
                case ServePoller::WriteOutcome::Unknown:
                    log(Format(Tr("a DCMD for %s was refused: %s"), {id, why}));
                    break;
                case ServePoller::WriteOutcome::Failed:
                    log(Format(Tr("a DCMD for %s failed: %s"), {id, why}));
                    break;
            }
        });
}

}  // namespace ctl
