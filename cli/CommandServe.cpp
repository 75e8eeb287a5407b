// serve: the module's values to Modbus TCP clients (gateway/).
#include <arpa/inet.h>

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ServeMqttOptions.h"
#include "drivers/PortMap.h"
#include "fleet/Fleet.h"
#include "fleet/Inventory.h"
#include "link/ConfigMemory.h"
#include "service/Errors.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"
#ifdef RQ_HAVE_GATEWAY
#include "cli/ServeSecurity.h"
#include "gateway/ServeMqtt.h"
#include "gateway/Server.h"
#endif

namespace ctl {

#ifdef RQ_HAVE_GATEWAY

namespace {

// Used for a single module when --unit-id is absent; with --inventory the units come from UnitOf
// instead.
constexpr uint32_t kDefaultUnitId = 1;
constexpr uint32_t kDefaultMaxClients = 8;
constexpr uint32_t kMaxMaxClients = 100;
constexpr uint32_t kMaxPollMs = 3600000;
constexpr uint32_t kDefaultIdleTimeoutS = 60;
constexpr uint32_t kMaxIdleTimeoutS = 86400;
// In seconds, while the setting is kept in milliseconds: 86400 becomes 86,400,000, which still
// fits in 32 bits.
constexpr uint32_t kMaxConfigEveryS = 86400;
constexpr uint32_t kMinStaleMs = 100;
constexpr uint32_t kMaxStaleMs = 86400000;
constexpr uint32_t kMaxWatchdogS = 86400;

}  // namespace

// PORT, IPV4:PORT or [IPV6]:PORT; only numeric addresses, so nothing is looked up.
Listen ParseListen(const std::string& text, const std::string& option) {
    // With a bare port neither branch below runs, so Address and Ipv6 keep the defaults of Listen.
    Listen listen;
    std::string port = text;
    // The bracketed form is tested first because an IPv6 address has colons of its own. In
    // "[::1]:502" the "]:" is at 4, so the address is the 3 characters "::1" and the port starts
    // at 6.
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos)
            throw UsageError(Format(Tr("%s: \"%s\" is not [IPV6]:PORT"), {option, text}));
        listen.Address = text.substr(1, close - 1);
        port = text.substr(close + 2);
        // The parsed address is thrown away; inet_pton serves as the syntax check, and the text
        // itself is kept.
        in6_addr parsed{};
        if (inet_pton(AF_INET6, listen.Address.c_str(), &parsed) != 1)
            throw UsageError(
                Format(Tr("%s: \"%s\" is not an IPv6 address"), {option, listen.Address}));
        listen.Ipv6 = true;
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        // Split at the last colon. An IPv6 address without brackets also lands here and is
        // refused: "::1" would give the address ":". So is ":502", whose address is empty.
        listen.Address = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr parsed{};
        if (inet_pton(AF_INET, listen.Address.c_str(), &parsed) != 1)
            throw UsageError(
                Format(Tr("%s: \"%s\" is not an IPv4 address"), {option, listen.Address}));
    }
    // All three forms meet here with the port alone in `port`. 0 passes the range check, as does
    // 65535.
    listen.Port = ParseNumber(port, 0, 65535,
                              option == "--modbus-tcp" ? Marked("the TCP port of --modbus-tcp")
                                                       : Marked("the TCP port of --modbus-tls"));
    return listen;
}

namespace {

// --config-every, --stale, --state, --output-watchdog and --safe-outputs into `settings`.
void ParseValueOptions(const CommandArguments& args, ServeSettings& settings) {
    if (args.Has("--config-every"))
        settings.Polling.ConfigEveryMs = 1000 * ParseNumber(*args.Value("--config-every"), 1,
                                                            kMaxConfigEveryS, "--config-every");
    if (args.Has("--stale")) {
        // StaleMs stays unset without the option; the bounds are in milliseconds, from a tenth of
        // a second to a day.
        settings.Polling.StaleMs =
            ParseNumber(*args.Value("--stale"), kMinStaleMs, kMaxStaleMs, "--stale");
        // Relies on PollMs being set before this function is called. With --poll 1000, a --stale
        // of 1000 is refused and 1001 accepted; a poll time of 0 has no interval to compare with.
        if (settings.Polling.PollMs != 0 && *settings.Polling.StaleMs <= settings.Polling.PollMs)
            throw UsageError(Format(Tr("--stale must be longer than --poll (%s ms): every value "
                                       "would go stale between two polls"),
                                    {std::to_string(settings.Polling.PollMs)}));
    }
    if (args.Has("--state")) {
        settings.Polling.StateFile = *args.Value("--state");
        if (settings.Polling.StateFile.empty() || settings.Polling.StateFile == "-")
            throw UsageError(Tr("--state needs the name of a file"));
        // It is replaced at each write: refused now rather than at the first write.
        CheckOutputFile("serve --state", settings.Polling.StateFile, true);
    }
    if (args.Has("--output-watchdog")) {
        // On the TLS port the roles write, without --writable.
        if (!settings.Writable && !args.Has("--modbus-tls"))
            throw UsageError(Tr("--output-watchdog needs --writable"));
        // Left unset without the option, which is how the --safe-outputs check below knows that no
        // watchdog was asked for. This block must therefore stay ahead of that one.
        settings.Polling.WatchdogS =
            ParseNumber(*args.Value("--output-watchdog"), 1, kMaxWatchdogS, "--output-watchdog");
    }
    if (args.Has("--safe-outputs")) {
        if (!settings.Polling.WatchdogS)
            throw UsageError(
                Tr("--safe-outputs is the word of --output-watchdog, which is not given"));
        if (!rqlink::ParseWord(*args.Value("--safe-outputs"), settings.Polling.SafeOutputs))
            throw UsageError(Format(Tr("--safe-outputs: \"%s\" is not a 32-bit word (decimal, or "
                                       "hexadecimal after 0x)"),
                                    {*args.Value("--safe-outputs")}));
    }
}

// The links of the inventory and the modules behind each, a link per serial device or
// converter as the fleet has them; every module at its own unit identifier.
struct InventoryLinks {
    // A deque, since push_back leaves references to its elements valid; a growing vector would
    // move the settings away from under the links. Declared before Links so that it is destroyed
    // after them.
    std::deque<TData> Data;  // each link's settings, where its ModuleLink finds them
    // Served holds pointers to these elements, so they must not move either.
    std::deque<ModuleLink> Links;
    // Points into Links, so it must not be used once this struct is gone.
    std::vector<ServedLink> Served;
};

// Works in two passes: the first groups the modules by device and makes the links, the second
// opens them. A clash of units or speeds is thus found before a link is opened.
void OpenInventoryLinks(const CommandArguments& args, const std::string& stateFile,
                        InventoryLinks& out) {
    const std::vector<InventoryModule> modules = SelectedModules("serve", args);
    std::string error;
    // Units are Modbus TCP's: published by MQTT alone, modules go by their names.
    if (args.Has("--modbus-tcp") && !CheckUnitsUnique(*args.Value("--inventory"), modules, error))
        throw UsageError("serve: " + error);
    const drivers::PortMap map = PortMapInUse();
    std::map<std::string, std::size_t> linkOf;  // by the device or converter
    // Runs parallel to out.Served: entry n is the first module of link n. The pointers go into
    // `modules`, which is const and outlives them.
    std::vector<const InventoryModule*> firstOf;
    for (const InventoryModule& m : modules) {
        const std::string key = DeviceKey(m, map);
        // emplace adds the key only if it is new, and size() is the index its link is about to
        // get. Modules A and B on one converter and C on another give the indexes 0, 0 and 1.
        const auto [at, added] = linkOf.emplace(key, out.Served.size());
        if (added) {
            // The settings go in first, because the link is built on the stored copy and not on
            // the inventory's entry.
            out.Data.push_back(m.Link);
            out.Links.emplace_back(out.Data.back());
            // A link's state file is named by its first module, which keeps its name.
            out.Served.push_back({&out.Links.back(),
                                  {},
                                  stateFile.empty() ? std::string() : stateFile + "." + m.Name});
            firstOf.push_back(&m);
        } else if (m.Link.BaudRate != firstOf[at->second]->Link.BaudRate) {
            // One line has one speed.
            throw UsageError(Format(Tr("serve: %s and %s share the link %s but not its speed"),
                                    {firstOf[at->second]->Name, m.Name, LinkKey(m)}));
        }
        // Reached for the first module of a link and for later ones alike. The bus address and the
        // Modbus unit are kept side by side, as an entry may give them different values.
        out.Served[at->second].Modules.push_back(
            {m.Link.ModuleAddress, static_cast<uint8_t>(UnitOf(m)), m.Name});
    }
    // The reply timeout is taken from the first module of the link, with 0 passed on when its
    // entry names none. The speed needs no such choice, being equal on the whole link by now.
    for (std::size_t n = 0; n < out.Served.size(); ++n) {
        const InventoryModule& first = *firstOf[n];
        out.Served[n].Link->Open(first.Link.BaudRate,
                                 ReplyTimeoutMs(first.Link, first.TimeoutMs.value_or(0)));
    }
}

}  // namespace

// Turns the command line into ServeSettings, then opens one link or those of the inventory and
// hands them to the server, whose return value becomes the exit status. Usage errors in the
// options are thrown before a link is opened.
int RunServe(Context& context, const Words& words) {
    const CommandArguments args("serve", words);
    args.ExpectOperands(0, 0, "");
    // Ahead of the endpoint check, so --check-tls works without any of the three endpoints.
    if (args.Has("--check-tls")) return RunCheckTls(args, context.Out);
    if (!args.Has("--modbus-tcp") && !args.Has("--modbus-tls") && !args.Has("--mqtt"))
        throw UsageError(
            Tr("serve needs --modbus-tcp [ADDRESS:]PORT, --modbus-tls [ADDRESS:]PORT "
               "or --mqtt URL"));
    const bool inventory = args.Has("--inventory");
    if (inventory && args.Has("--unit-id"))
        throw UsageError(
            Tr("serve: --unit-id is for one module; with --inventory each module's unit is its "
               "entry's unit key (or its bus address)"));
    ServeSettings settings;
    // Modbus on a plain port, in TLS, or both; without either, MQTT alone.
    settings.ModbusTcp = args.Has("--modbus-tcp") || args.Has("--modbus-tls");
    if (args.Has("--modbus-tcp"))
        settings.Where = ParseListen(*args.Value("--modbus-tcp"), "--modbus-tcp");
    settings.Mqtt = ParseMqttOptions(args);
    // 1 to 247 are the addresses Modbus gives to single devices; the value also fits the uint8_t
    // it is cast to below.
    const uint32_t unit = args.Has("--unit-id")
                              ? ParseNumber(*args.Value("--unit-id"), 1, 247, "--unit-id")
                              : kDefaultUnitId;
    // Must be set before ParseValueOptions, which compares --stale with it.
    settings.Polling.PollMs =
        args.Has("--poll") ? ParseNumber(*args.Value("--poll"), 0, kMaxPollMs, "--poll") : 0;
    settings.Limits.MaxClients =
        args.Has("--max-clients")
            ? ParseNumber(*args.Value("--max-clients"), 1, kMaxMaxClients, "--max-clients")
            : kDefaultMaxClients;
    settings.Limits.IdleTimeout = std::chrono::seconds(
        args.Has("--idle-timeout")
            ? ParseNumber(*args.Value("--idle-timeout"), 0, kMaxIdleTimeoutS, "--idle-timeout")
            : kDefaultIdleTimeoutS);
    // Must be set before ParseValueOptions too, which looks at it for --output-watchdog.
    settings.Writable = args.Has("--writable");
    ParseValueOptions(args, settings);
    ParseSecurityOptions(args, settings);

    // Called once the options have been accepted and before either branch opens a link.
    ProtectWrites();
    if (inventory) {
        // Lives until the server returns, as the served links point into it.
        InventoryLinks links;
        OpenInventoryLinks(args, settings.Polling.StateFile, links);
        return settings.ModbusTcp ? ServeModbusTcp(links.Served, settings)
                                  : ServeMqttOnly(links.Served, settings);
    }
    ModuleLink link(context.Data);
    OpenLink(context, link);
    // The name stays empty: without an inventory there is no entry to take one from.
    const ServedModule module{context.Data.ModuleAddress, static_cast<uint8_t>(unit), {}};
    // One link with one module. The state file is used under the name given, without the module
    // suffix that OpenInventoryLinks adds to keep several links apart.
    const std::vector<ServedLink> links = {{&link, {module}, settings.Polling.StateFile}};
    return settings.ModbusTcp ? ServeModbusTcp(links, settings) : ServeMqttOnly(links, settings);
}

#else

// Takes the place of the function above when RQ_HAVE_GATEWAY is not defined, so the command still
// exists and can say why it does not run.
int RunServe(Context&, const Words& words) {
    // A slip in the command line is told as anywhere else.
    const CommandArguments args("serve", words);
    // A Failure and not a UsageError, since the words themselves have been accepted by now.
    throw Failure(Tr("this rq270ctl was built without the Modbus gateway; serve is not available"));
}

#endif

}  // namespace ctl
