/*
 * Builds the MQTT settings from the command line and throws at the first option that is wrong or
 * lacks its partner. The URL is parsed first, because the Tls flag in the settings decides which
 * certificate options are then required or refused. Files named for TLS are opened once as a
 * trial, and only their paths are kept. Without --mqtt there are no settings, and a leftover MQTT
 * option is an error.
 */
#include "cli/ServeMqttOptions.h"

#include <fstream>

#include "cli/Arguments.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

constexpr double kMaxDeadbandPercent = 100;

// A file the client reads when it connects, there now: refused now rather than at the
// first connection.
std::string ReadableFile(const CommandArguments& args, const std::string& option) {
    // The value is dereferenced unchecked, so callers must know that the option was given.
    const std::string path = *args.Value(option);
    // The temporary stream is closed again at once: this tests that the file opens, not what it
    // holds.
    if (path.empty() || !std::ifstream(path))
        throw UsageError(Format(Tr("%s: %s cannot be read"), {option, Printable(path)}));
    return path;
}

}  // namespace

std::optional<MqttSettings> ParseMqttOptions(const CommandArguments& args) {
    const char* const needMqtt[] = {"--group",     "--node",     "--deadband",  "--mqtt-tls",
                                    "--mqtt-cert", "--mqtt-key", "--mqtt-login"};
    if (!args.Has("--mqtt")) {
        // A dependent option given alone is refused rather than silently ignored.
        for (const char* option : needMqtt)
            if (args.Has(option)) throw UsageError(Format(Tr("%s needs --mqtt URL"), {option}));
        return std::nullopt;
    }
    MqttSettings settings;
    std::string error;
    if (!ParseMqttUrl(*args.Value("--mqtt"), settings, error)) throw UsageError(error);
    // Both names are mandatory; the loop runs the same checks on each and then stores it in Group
    // or Node.
    for (const char* option : {"--group", "--node"}) {
        if (!args.Has(option))
            throw UsageError(
                Tr("--mqtt needs --group GROUP and --node NODE, the Sparkplug "
                   "names of the gateway"));
        const std::string name = *args.Value(option);
        if (!SparkplugNameValid(name))
            throw UsageError(Format(Tr("%s: \"%s\" is no Sparkplug name (not empty, without "
                                       "/, + or #)"),
                                    {option, Printable(name)}));
        (std::string(option) == "--group" ? settings.Group : settings.Node) = name;
    }
    if (args.Has("--deadband")) {
        settings.DeadbandPercent = ParseDecimal(*args.Value("--deadband"), "--deadband");
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. 0 and 100 are accepted.
        if (!(settings.DeadbandPercent >= 0 && settings.DeadbandPercent <= kMaxDeadbandPercent))
            throw UsageError(Tr("--deadband must be a per cent of the range, 0-100"));
    }
    // The two must agree: TLS without a CA file and a CA file without TLS both stop here. Past
    // this line Tls implies that --mqtt-tls was given, which ReadableFile relies on.
    if (settings.Tls != args.Has("--mqtt-tls"))
        throw UsageError(settings.Tls
                             ? Tr("mqtts:// needs --mqtt-tls CAFILE, the certificate of the "
                                  "authority that signed the broker's")
                             : Tr("--mqtt-tls needs a broker at mqtts://"));
    if (settings.Tls) settings.CaFile = ReadableFile(args, "--mqtt-tls");
    // Unequal means exactly one of the pair was given; both or neither pass, so the client
    // certificate stays optional.
    if (args.Has("--mqtt-cert") != args.Has("--mqtt-key"))
        throw UsageError(
            Tr("--mqtt-cert and --mqtt-key go together: the gateway's certificate "
               "and its key"));
    if (args.Has("--mqtt-cert")) {
        if (!settings.Tls) throw UsageError(Tr("--mqtt-cert needs a broker at mqtts://"));
        settings.CertFile = ReadableFile(args, "--mqtt-cert");
        settings.KeyFile = ReadableFile(args, "--mqtt-key");
    }
    // The login file is read only when the option is present, as && stops before the call
    // otherwise.
    if (args.Has("--mqtt-login") &&
        !ReadMqttLogin(*args.Value("--mqtt-login"), settings.User, settings.Password, error))
        throw UsageError(error);
    return settings;
}

}  // namespace ctl
