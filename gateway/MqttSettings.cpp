/*
 * Turns the broker URL and the login file into settings, and holds the rule for names that can
 * stand in an MQTT topic. The two parsers work alike: false with a translated message in `error`
 * on refusal. Their outputs may be partly filled by then, so a caller uses them only after true.
 * The name check and the name repair test the same characters, so whatever the repair returns
 * passes the check.
 */
#include "gateway/MqttSettings.h"

#include <fstream>
#include <sstream>

#include "service/MessageText.h"

namespace ctl {

namespace {

constexpr std::size_t kMaxLoginBytes = 4096;

// Five digits at most keep the sum at or below 99999, so it cannot overflow before the range
// check. "65536" falls to the range and "065535" to the length. `port` is left as it was on false.
bool PortOf(const std::string& text, uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool ParseMqttUrl(const std::string& url, MqttSettings& settings, std::string& error) {
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        settings.Tls = false;
        // The scheme's port goes in first and stays when the URL names none; PortOf overwrites it
        // only with a valid one.
        settings.Port = 1883;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        settings.Tls = true;
        settings.Port = 8883;
        rest = url.substr(8);
    } else {
        error = Format(Tr("--mqtt: \"%s\" is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"),
                       {Printable(url)});
        return false;
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) {
            error = Format(Tr("--mqtt: \"%s\" lacks the ] of its IPv6 address"), {Printable(url)});
            return false;
        }
        // For "[::1]:1884" `close` is 4: the host becomes "::1" and the port text, from position
        // 6, "1884".
        settings.Host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                error =
                    Format(Tr("--mqtt: \"%s\" is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"),
                           {Printable(url)});
                return false;
            }
            port = rest.substr(close + 2);
            // A colon with nothing after it must not pass for "no port given", which an empty text
            // means below. "-" is no digit, so PortOf refuses it.
            if (port.empty()) port = "-";
        }
    } else {
        // Cut at the first colon, so an IPv6 address without brackets is refused: "::1" leaves an
        // empty host, and "fe80::1" leaves ":1" as the port.
        const std::size_t colon = rest.find(':');
        settings.Host = rest.substr(0, colon);
        if (colon != std::string::npos) port = rest.substr(colon + 1);
        if (colon != std::string::npos && port.empty()) port = "-";
    }
    const bool hostOk =
        !settings.Host.empty() && settings.Host.find_first_of("/@?# ") == std::string::npos;
    if (!hostOk) {
        error = Format(Tr("--mqtt: \"%s\" names no broker host"), {Printable(url)});
        return false;
    }
    if (!port.empty() && !PortOf(port, settings.Port)) {
        error = Format(Tr("--mqtt: \"%s\" is not a TCP port 1-65535"), {Printable(port)});
        return false;
    }
    return true;
}

bool SparkplugNameValid(const std::string& name) {
    if (name.empty()) return false;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative there and count as control characters.
    for (const char c : name)
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string SparkplugName(const std::string& name) {
    std::string out = name.empty() ? std::string("_") : name;
    for (char& c : out)
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return out;
}

bool ReadMqttLogin(const std::string& path, std::string& user, std::string& password,
                   std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = Format(Tr("--mqtt-login: %s cannot be read"), {Printable(path)});
        return false;
    }
    // One byte more than allowed is asked for, so that a file too long shows itself without being
    // read whole.
    std::string text(kMaxLoginBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxLoginBytes) {
        error =
            Format(Tr("--mqtt-login: %s is longer than a user and a password"), {Printable(path)});
        return false;
    }
    std::istringstream lines(text);
    std::getline(lines, user);
    std::getline(lines, password);
    // A file with CRLF line ends leaves the carriage return on each line, where it would become
    // part of the user or the password.
    for (std::string* line : {&user, &password})
        if (!line->empty() && line->back() == '\r') line->pop_back();
    if (user.empty()) {
        error = Format(Tr("--mqtt-login: %s has no user on its first line"), {Printable(path)});
        return false;
    }
    return true;
}

}  // namespace ctl
