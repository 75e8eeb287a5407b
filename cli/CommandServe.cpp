// serve: the module's values to Modbus TCP clients (gateway/).
#include <arpa/inet.h>

#include <chrono>

#include "cli/Commands.h"
#include "service/Errors.h"
#include "service/MessageText.h"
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
constexpr uint32_t kDefaultIdleTimeoutS = 60;
constexpr uint32_t kMaxIdleTimeoutS = 86400;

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
    const uint32_t idleTimeoutS =
        args.Has("--idle-timeout")
            ? ParseNumber(*args.Value("--idle-timeout"), 0, kMaxIdleTimeoutS, "--idle-timeout")
            : kDefaultIdleTimeoutS;
    ServeSettings settings;
    settings.Where = listen;
    settings.Limits.MaxClients = maxClients;
    settings.Limits.IdleTimeout = std::chrono::seconds(idleTimeoutS);
    settings.Polling.PollMs = pollMs;
    settings.Writable = args.Has("--writable");

    ProtectWrites();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    const ServedModule module{context.Data.ModuleAddress, static_cast<uint8_t>(unit)};
    return ServeModbusTcp({{&link, {module}}}, settings);
}

#else

int RunServe(Context&, const Words&) {
    throw Failure(
        Tr("this rq270ctl was built without the Modbus gateway (libmodbus); serve is "
           "not available"));
}

#endif

}  // namespace ctl
