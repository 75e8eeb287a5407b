// serve: the module's values to Modbus TCP clients (gateway/).
#include <arpa/inet.h>

#include "cli/Commands.h"
#include "link/ConfigMemory.h"
#include "service/Errors.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"
#ifdef RQ_HAVE_GATEWAY
#include "gateway/Server.h"
#endif

namespace ctl {

#ifdef RQ_HAVE_GATEWAY

namespace {

constexpr uint32_t kDefaultUnitId = 1;
constexpr uint32_t kDefaultMaxClients = 8;
constexpr uint32_t kMaxMaxClients = 100;
constexpr uint32_t kMaxPollMs = 3600000;
constexpr uint32_t kMaxConfigEveryS = 86400;
constexpr uint32_t kMinStaleMs = 100;
constexpr uint32_t kMaxStaleMs = 86400000;
constexpr uint32_t kMaxWatchdogS = 86400;

// PORT, IPV4:PORT or [IPV6]:PORT; only numeric addresses, so nothing is looked up.
Listen ParseListen(const std::string& text) {
    Listen listen;
    std::string port = text;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos)
            throw UsageError(Format(Tr("--modbus-tcp: \"%s\" is not [IPV6]:PORT"), {text}));
        listen.Address = text.substr(1, close - 1);
        port = text.substr(close + 2);
        in6_addr parsed{};
        if (inet_pton(AF_INET6, listen.Address.c_str(), &parsed) != 1)
            throw UsageError(
                Format(Tr("--modbus-tcp: \"%s\" is not an IPv6 address"), {listen.Address}));
        listen.Ipv6 = true;
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        listen.Address = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr parsed{};
        if (inet_pton(AF_INET, listen.Address.c_str(), &parsed) != 1)
            throw UsageError(
                Format(Tr("--modbus-tcp: \"%s\" is not an IPv4 address"), {listen.Address}));
    }
    listen.Port = ParseNumber(port, 0, 65535, "the TCP port of --modbus-tcp");
    return listen;
}

// --config-every, --stale, --state, --output-watchdog and --safe-outputs into `settings`.
void ParseValueOptions(const CommandArguments& args, ServeSettings& settings) {
    if (args.Has("--config-every"))
        settings.ConfigEveryMs = 1000 * ParseNumber(*args.Value("--config-every"), 1,
                                                    kMaxConfigEveryS, "--config-every");
    if (args.Has("--stale")) {
        settings.StaleMs = ParseNumber(*args.Value("--stale"), kMinStaleMs, kMaxStaleMs, "--stale");
        if (settings.PollMs != 0 && *settings.StaleMs <= settings.PollMs)
            throw UsageError(Format(Tr("--stale must be longer than --poll (%s ms): every value "
                                       "would go stale between two polls"),
                                    {std::to_string(settings.PollMs)}));
    }
    if (args.Has("--state")) {
        settings.StateFile = *args.Value("--state");
        if (settings.StateFile.empty() || settings.StateFile == "-")
            throw UsageError(Tr("--state needs the name of a file"));
        // It is replaced at each write: refused now rather than at the first write.
        CheckOutputFile("serve --state", settings.StateFile, true);
    }
    if (args.Has("--output-watchdog")) {
        if (!settings.Writable) throw UsageError(Tr("--output-watchdog needs --writable"));
        settings.WatchdogS =
            ParseNumber(*args.Value("--output-watchdog"), 1, kMaxWatchdogS, "--output-watchdog");
    }
    if (args.Has("--safe-outputs")) {
        if (!settings.WatchdogS)
            throw UsageError(
                Tr("--safe-outputs is the word of --output-watchdog, which is not given"));
        if (!rqlink::ParseWord(*args.Value("--safe-outputs"), settings.SafeOutputs))
            throw UsageError(Format(Tr("--safe-outputs: \"%s\" is not a 32-bit word (decimal, or "
                                       "hexadecimal after 0x)"),
                                    {*args.Value("--safe-outputs")}));
    }
}

}  // namespace

int RunServe(Context& context, const Words& words) {
    const CommandArguments args("serve", words);
    args.ExpectOperands(0, 0, "");
    if (!args.Has("--modbus-tcp")) throw UsageError(Tr("serve needs --modbus-tcp [ADDRESS:]PORT"));
    const Listen listen = ParseListen(*args.Value("--modbus-tcp"));
    const uint32_t unit = args.Has("--unit-id")
                              ? ParseNumber(*args.Value("--unit-id"), 1, 247, "--unit-id")
                              : kDefaultUnitId;
    const uint32_t pollMs =
        args.Has("--poll") ? ParseNumber(*args.Value("--poll"), 0, kMaxPollMs, "--poll") : 0;
    const uint32_t maxClients =
        args.Has("--max-clients")
            ? ParseNumber(*args.Value("--max-clients"), 1, kMaxMaxClients, "--max-clients")
            : kDefaultMaxClients;
    const bool writable = args.Has("--writable");
    ServeSettings settings;
    settings.Where = listen;
    settings.Unit = unit;
    settings.PollMs = pollMs;
    settings.MaxClients = maxClients;
    settings.Writable = writable;
    ParseValueOptions(args, settings);

    ProtectWrites();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    return ServeModbusTcp(link, settings);
}

#else

int RunServe(Context&, const Words&) {
    throw Failure(
        Tr("this rq270ctl was built without the Modbus gateway (libmodbus); serve is "
           "not available"));
}

#endif

}  // namespace ctl
