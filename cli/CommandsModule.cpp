// info, scan and the helpers the commands share.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/Json.h"
#include "cli/ModuleLink.h"
#include "cli/Scan.h"
#include "cli/Terminal.h"
#include "link/Txxx417.h"

namespace ctl {

namespace {

std::string TrimmedRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

std::string LinkDescription(const TData& data) {
    const char* name = data.Kind < kInterfaceKindCount ? kInterfaceSettingNames[data.Kind] : "?";
    std::ostringstream text;
    switch (data.Kind) {
        case ikStandardCom:
            text << "COM" << static_cast<int>(data.ComPortNumber);
            break;
        case ikIsaCard:
            text << name << " at " << std::hex << std::uppercase << data.IsaBaseAddress << "h";
            break;
        case ikLanConverter:
            text << name << " " << data.IpAddress << ":" << data.UdpPort;
            break;
        default:
            text << name;
    }
    return text.str();
}

void OpenLink(Context& context, ModuleLink& link) {
    link.Open(context.Data.BaudRate,
              ReplyTimeoutMs(context.Data, context.Line.Link.TimeoutMs.value_or(0)));
}

std::string ItemName(uint8_t address) {
    std::string keys;
    for (const rqlink::ConfigSetting& setting : rqlink::ConfigSettings()) {
        const std::vector<uint8_t> addresses = rqlink::SettingAddresses(setting);
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) continue;
        keys += (keys.empty() ? "" : "/") + setting.Key;
    }
    const std::string where = "configuration address " + std::to_string(address);
    return keys.empty() ? where : keys + " (" + where + ")";
}

void ReadConfigImage(ModuleLink& link, const std::vector<uint8_t>& addresses,
                     rqlink::ConfigImage& image, ProgressBar& progress) {
    std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    BarProgress observer(progress, "reading the configuration");
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(link.Target(), bytes, observer);
    progress.Clear();
    if (end.Outcome != rqlink::TransferEnd::Done)
        link.Fail("cannot read " + ItemName(bytes.at(end.Item).Address), end.Result);
    for (const rqlink::ConfigByte& b : bytes) image.at(b.Address) = b.Value;
}

std::string IsoTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +0100
    std::ostringstream text;
    text << date << "." << std::setw(3) << std::setfill('0') << millis << std::string(zone, 3)
         << ":" << std::string(zone + 3);
    return text.str();
}

int RunInfo(Context& context, const Words& words) {
    CommandArguments(context.Line.Words.front(), words).ExpectOperands(0, 0, "");
    ModuleLink link(context.Data);
    OpenLink(context, link);
    Identity identity;
    const TData& data = context.Data;
    const uint8_t result = link.ReadIdentity(data.ModuleAddress, identity);
    if (result != kResultOk) {
        link.Fail("no identity from the module at address " + std::to_string(data.ModuleAddress) +
                      ", " + std::to_string(data.BaudRate) + " Bd",
                  result);
    }
    std::ostream& out = context.Out;
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject()
            .String("identity", identity.Text())
            .String("name", TrimmedRight(identity.Name))
            .String("version", TrimmedRight(identity.Version))
            .Int("address", data.ModuleAddress)
            .Int("baud", data.BaudRate)
            .String("link", LinkDescription(data))
            .EndObject();
        out << json.Text() << "\n";
        return kExitOk;
    }
    out << "module   " << identity.Text() << "\n"
        << "address  " << static_cast<int>(data.ModuleAddress) << "\n"
        << "speed    " << data.BaudRate << " Bd\n"
        << "link     " << LinkDescription(data) << "\n";
    return kExitOk;
}

int RunScan(Context& context, const Words& words) {
    const CommandArguments args("scan", words);
    args.ExpectOperands(0, 0, "");
    const AddressRange range =
        args.Has("--addresses") ? ParseAddressRange(*args.Value("--addresses")) : AddressRange{};
    TData& data = context.Data;
    const bool serial = data.Kind != ikLanConverter;
    // A LAN converter carries the bus at the speed it is given; the scan keeps to that one
    // unless told otherwise.
    const std::vector<uint32_t> rates = args.Has("--bauds") ? ParseBauds(*args.Value("--bauds"))
                                        : serial            ? ParseBauds("all")
                                                            : std::vector<uint32_t>{data.BaudRate};
    ProbeWaitRule rule;
    rule.Lan = !serial;
    rule.TimeoutMs = context.Line.Link.TimeoutMs;
    // Only an explicit --udp-timeout: the settings file's is the windows' wait for a module
    // known to be there, at least a second, far too long for each silent address.
    rule.UdpTimeoutMs = context.Line.Link.UdpTimeout;
    if (args.Has("--net-margin")) {
        if (serial) throw UsageError("scan: --net-margin is for a LAN converter (--lan)");
        if (rule.TimeoutMs || rule.UdpTimeoutMs) {
            throw UsageError(
                "scan: --net-margin adds to the time a reply needs; --timeout and "
                "--udp-timeout set the whole wait instead");
        }
        rule.NetMarginMs =
            ParseNumber(*args.Value("--net-margin"), 0, kMaxNetMarginMs, "--net-margin");
    }

    CatchInterrupt();
    ModuleLink link(data);
    bool open = false;
    struct Found {
        uint8_t Address;
        uint32_t Rate;
        Identity Id;
    };
    std::vector<Found> found;
    std::vector<uint32_t> waits;  // of each speed scanned
    ProgressBar bar(true);
    const std::size_t total = rates.size() * range.Count();
    std::size_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const uint32_t rate : rates) {
        if (Interrupted()) break;
        const uint32_t wait = ProbeWaitMs(rule, rate);
        waits.push_back(wait);
        // The LAN library waits the UDP timeout it was opened with, not the reply timeout of
        // the speed: a new wait opens the link anew.
        if (!serial && data.UdpTimeout != wait) {
            data.UdpTimeout = wait;
            open = false;
        }
        if (open) {
            link.SetSpeed(rate, wait);
        } else {
            link.Open(rate, wait);
            open = true;
        }
        for (int address = range.First; address <= range.Last && !Interrupted(); ++address) {
            bar.Show(done, total, std::to_string(rate) + " Bd, address " + std::to_string(address));
            Identity identity;
            const uint8_t a = static_cast<uint8_t>(address);
            if (link.ReadIdentity(a, identity) == kResultOk) {
                found.push_back({a, rate, identity});
                bar.Clear();
                if (!context.Line.Json) {
                    context.Out << "address " << std::setw(3) << address << "  " << std::setw(6)
                                << rate << " Bd  " << identity.Text() << std::endl;
                }
            }
            ++done;
        }
    }
    bar.Clear();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool complete = done == total;
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject().Key("modules").BeginArray();
        for (const auto& module : found) {
            json.BeginObject()
                .Int("address", module.Address)
                .Int("baud", module.Rate)
                .String("identity", module.Id.Text())
                .String("name", TrimmedRight(module.Id.Name))
                .String("version", TrimmedRight(module.Id.Version))
                .EndObject();
        }
        json.EndArray()
            .Int("probes", static_cast<int64_t>(done))
            .Int("probes_planned", static_cast<int64_t>(total))
            .Key("probe_waits")
            .BeginArray();
        for (std::size_t i = 0; i < waits.size(); ++i)
            json.BeginObject().Int("baud", rates[i]).Int("ms", waits[i]).EndObject();
        json.EndArray().Fixed("seconds", seconds, 3).Bool("complete", complete).EndObject();
        context.Out << json.Text() << "\n";
    }
    std::ostringstream waited;
    if (!waits.empty()) {
        const auto [least, most] = std::minmax_element(waits.begin(), waits.end());
        waited << ", each waiting up to " << *least;
        if (*most != *least) waited << "-" << *most;
        waited << " ms";
    }
    std::ostringstream what;
    what << range.Count() << " address" << (range.Count() == 1 ? "" : "es") << " at "
         << rates.size() << " speed" << (rates.size() == 1 ? "" : "s");
    if (complete)
        std::cerr << "scanned " << what.str() << " (" << done << " probe" << (done == 1 ? "" : "s");
    else
        std::cerr << "scan interrupted after " << done << " of " << total << " probes ("
                  << what.str();
    std::cerr << waited.str() << ") in " << std::fixed << std::setprecision(1) << seconds
              << " s: " << found.size() << " module" << (found.size() == 1 ? "" : "s")
              << " found\n";
    if (!complete) return kExitInterrupted;
    return found.empty() ? kExitFailure : kExitOk;
}

}  // namespace ctl
