#pragma once
// serve --mqtt's peers in the tests: a mosquitto broker on a free loopback port with its own
// configuration file (stopped by its process id), and a Sparkplug host's subscriber whose
// decoder is not ours (tests/cli/sparkplug_peer.py: mosquitto_sub and python3-protobuf with
// the schema protoc compiled at build time), which writes each message as text into a file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CtlProcess.h"
#include "tests/support/FreeTcpPort.h"
#include "tests/support/TempDir.h"

namespace mqtt_test {

using Clock = std::chrono::steady_clock;

inline constexpr auto kMqttBound = std::chrono::seconds(20);  // a hang, never reached when right

// One metric as the subscriber decoded it.
struct SpMetric {
    std::string Name;
    int Type = 0;
    uint64_t Timestamp = 0;
    std::string Value;  // "null" when is_null
    std::map<std::string, std::string> Properties;
};

struct SpMessage {
    std::string Topic;
    int Seq = -1;  // -1: none
    uint64_t Timestamp = 0;
    std::vector<SpMetric> Metrics;

    const SpMetric* Find(const std::string& name) const {
        for (const SpMetric& m : Metrics)
            if (m.Name == name) return &m;
        return nullptr;
    }
    // The value of `name`; "absent" when the message does not carry it.
    std::string Value(const std::string& name) const {
        const SpMetric* m = Find(name);
        return m == nullptr ? "absent" : m->Value;
    }
    // "NBIRTH", "DDATA" ...
    std::string Kind() const {
        std::vector<std::string> parts;
        std::stringstream s(Topic);
        for (std::string part; std::getline(s, part, '/');) parts.push_back(part);
        return parts.size() > 2 ? parts[2] : std::string();
    }
};

inline std::vector<SpMessage> ParseMessages(const std::string& text) {
    std::vector<SpMessage> messages;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("MSG ", 0) == 0) {
            SpMessage m;
            std::stringstream words(line.substr(4));
            std::string seq, ts;
            words >> m.Topic >> seq >> ts;
            m.Seq = seq == "seq=-" ? -1 : std::stoi(seq.substr(4));
            m.Timestamp = std::stoull(ts.substr(3));
            messages.push_back(m);
        } else if (line.rfind("M ", 0) == 0 && !messages.empty()) {
            std::vector<std::string> fields;
            std::stringstream s(line.substr(2));
            for (std::string field; std::getline(s, field, '|');) fields.push_back(field);
            if (fields.size() < 4) continue;
            SpMetric metric;
            metric.Name = fields[0];
            metric.Type = std::stoi(fields[1].substr(5));
            metric.Timestamp = std::stoull(fields[2].substr(3));
            metric.Value = fields[3];
            if (fields.size() > 4) {
                std::stringstream props(fields[4]);
                for (std::string prop; std::getline(props, prop, ';');) {
                    const std::size_t eq = prop.find('=');
                    if (eq != std::string::npos)
                        metric.Properties[prop.substr(0, eq)] = prop.substr(eq + 1);
                }
            }
            messages.back().Metrics.push_back(metric);
        }
    }
    return messages;
}

// Whether something listens on the loopback's `port` now.
inline bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// mosquitto on the loopback, with `extra` lines in its configuration (TLS, a password file).
class Broker {
  public:
    ~Broker() { Stop(); }
    bool Start(const TempDir& dir, const std::vector<std::string>& extra = {}, int port = 0) {
        port_ = port != 0 ? port : test_support::FreeTcpPort();
        std::string config = "listener " + std::to_string(port_) + " 127.0.0.1\n";
        for (const std::string& line : extra) config += line + "\n";
        // Started as root it would become the user "mosquitto", who cannot read the test's
        // files; it stays the test's user.
        const passwd* user = getpwuid(getuid());
        config += "persistence false\nlog_dest stderr\nuser " +
                  std::string(user != nullptr ? user->pw_name : "root") + "\n";
        if (std::find(extra.begin(), extra.end(), "allow_anonymous false") == extra.end())
            config += "allow_anonymous true\n";
        dir.Write("mosquitto.conf", config);
        if (!process_.StartProgram({"/usr/sbin/mosquitto", "-c", dir.File("mosquitto.conf")}))
            return false;
        running_ = true;
        for (const auto end = Clock::now() + kMqttBound; Clock::now() < end;) {
            if (Listening(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "mosquitto does not listen on " << port_ << ":\n" << Stop().Err;
        return false;
    }
    CtlResult Stop() {
        if (!running_) return {};
        running_ = false;
        process_.Signal(SIGTERM);
        return process_.Wait(10000);
    }
    int Port() const { return port_; }

  private:
    CtlProcess process_;
    bool running_ = false;
    int port_ = 0;
};

// The Sparkplug host's subscriber of every topic under spBv1.0/.
class Subscriber {
  public:
    ~Subscriber() { Stop(); }
    // `extra`: mosquitto_sub's options of TLS or login.
    bool Start(const TempDir& dir, int port, const std::vector<std::string>& extra = {},
               const std::string& file = "messages.txt") {
        path_ = dir.File(file);
        dir_ = &dir;
        file_ = file;
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         RQ_SPARKPLUG_PEER,
                                         RQ_SPARKPLUG_PY,
                                         "listen",
                                         path_,
                                         "-h",
                                         "127.0.0.1",
                                         "-p",
                                         std::to_string(port),
                                         "-t",
                                         "spBv1.0/#",
                                         "-q",
                                         "1"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!process_.StartProgram(argv)) return false;
        running_ = true;
        for (const auto end = Clock::now() + kMqttBound; Clock::now() < end;) {
            if (dir.Read(file).rfind("READY\n", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Stop() {
        if (!running_) return;
        running_ = false;
        process_.Signal(SIGTERM);
        process_.Wait(10000);
    }
    std::vector<SpMessage> Messages() const { return ParseMessages(dir_->Read(file_)); }
    // The messages once `done` holds for them; fails the test after the bound.
    std::vector<SpMessage> When(const std::function<bool(const std::vector<SpMessage>&)>& done,
                                const std::string& what) const {
        std::vector<SpMessage> messages;
        for (const auto end = Clock::now() + kMqttBound; Clock::now() < end;) {
            messages = Messages();
            if (done(messages)) return messages;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no " << what << " came; the subscriber saw:\n" << dir_->Read(file_);
        return messages;
    }
    // The first message of `kind` from message number `from` on, once it came.
    std::optional<SpMessage> Next(const std::string& kind, std::size_t from = 0) const {
        std::optional<SpMessage> found;
        When(
            [&](const std::vector<SpMessage>& messages) {
                for (std::size_t n = from; n < messages.size(); ++n)
                    if (messages[n].Kind() == kind) {
                        found = messages[n];
                        return true;
                    }
                return false;
            },
            kind);
        return found;
    }

  private:
    CtlProcess process_;
    bool running_ = false;
    const TempDir* dir_ = nullptr;
    std::string path_;
    std::string file_;
};

// A Sparkplug payload of `metrics` ("Outputs/DOUT3=bool:1", "Outputs/Word=uint32:0x5"),
// encoded by python3-protobuf, published to `topic` with mosquitto_pub.
inline bool PublishCommand(int port, const std::string& topic,
                           const std::vector<std::string>& metrics) {
    std::string command = "/usr/bin/python3 '" + std::string(RQ_SPARKPLUG_PEER) + "' '" +
                          RQ_SPARKPLUG_PY + "' encode";
    for (const std::string& m : metrics) command += " '" + m + "'";
    command +=
        " | mosquitto_pub -h 127.0.0.1 -p " + std::to_string(port) + " -q 1 -t '" + topic + "' -s";
    const CtlResult r = CtlProcess::RunProgram({"/bin/sh", "-c", command}, {}, 20000);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.ExitCode == 0;
}

}  // namespace mqtt_test
