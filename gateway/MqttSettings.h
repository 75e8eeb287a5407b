#pragma once
// What serve --mqtt needs to know of its broker and of itself as a Sparkplug edge node, and the
// parsing of the broker's URL and of the login file.
#include <cstdint>
#include <string>

namespace ctl {

struct MqttSettings {
    std::string Host;  // a name or a numeric address, without brackets
    uint16_t Port = 1883;
    bool Tls = false;      // mqtts://
    std::string CaFile;    // --mqtt-tls: the CA that signed the broker's certificate
    std::string CertFile;  // --mqtt-cert and --mqtt-key: the gateway's own, when the broker asks
    std::string KeyFile;
    std::string User;  // from --mqtt-login; empty: none
    std::string Password;
    std::string Group;  // --group: the Sparkplug group of the node
    std::string Node;   // --node: the edge node's name
    double DeadbandPercent = 0.1;
    bool Writable = false;  // DCMD may write the outputs
    uint32_t KeepAliveS = 30;
    // The first pause before a connection is tried again, doubled after each failure up to
    // the longest.
    uint32_t RetryFirstMs = 1000;
    uint32_t RetryLongestMs = 30000;
};

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (IPv6 as [ADDRESS]) into `settings`; false with the
// cause in `error`.
bool ParseMqttUrl(const std::string& url, MqttSettings& settings, std::string& error);

// A Sparkplug group, node or device name: not empty, without '/', '+', '#' or control
// characters.
bool SparkplugNameValid(const std::string& name);
// `name` made one: each character that may not be in it becomes '_'.
std::string SparkplugName(const std::string& name);

// The login file: the user on its first line, the password on its second (without its
// newline). False with the cause in `error`.
bool ReadMqttLogin(const std::string& path, std::string& user, std::string& password,
                   std::string& error);

}  // namespace ctl
