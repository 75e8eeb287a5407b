// info, scan and the helpers the commands share.
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/Json.h"
#include "cli/MessageText.h"
#include "cli/ModuleLink.h"
#include "cli/Scan.h"
#include "cli/Terminal.h"
#include "link/Txxx417.h"
#include "platform/NumberConversion.h"

namespace ctl {

namespace {

std::string TrimmedRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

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

// "scanned 256 addresses at 1 speed (256 probes, each waiting up to 60 ms) in 15.4 s: 1
// module found", or how far an interrupted scan got.
std::string ScanSummary(std::size_t addresses, std::size_t speeds, std::size_t done,
                        std::size_t total, bool complete, const std::vector<uint32_t>& waits,
                        double seconds, std::size_t found) {
    // `pattern` is the form of TrN for `n`.
    const auto counted = [](const char* pattern, std::size_t n) {
        return Format(pattern, {std::to_string(n)});
    };
    std::string waited;
    if (!waits.empty()) {
        const auto [least, most] = std::minmax_element(waits.begin(), waits.end());
        std::string ms = std::to_string(*least);
        if (*most != *least) ms += "-" + std::to_string(*most);
        waited = Format(Tr(", each waiting up to %s ms"), {ms});
    }
    const std::string what =
        Format(Tr("%s at %s"), {counted(TrN("%s address", "%s addresses", addresses), addresses),
                                counted(TrN("%s speed", "%s speeds", speeds), speeds)});
    std::ostringstream time;
    time << std::fixed << std::setprecision(1) << seconds;
    std::string secondsText = time.str();
    std::replace(secondsText.begin(), secondsText.end(), '.', platform::LocaleDecimalSeparator());
    const std::string modules = counted(TrN("%s module found", "%s modules found", found), found);
    if (complete) {
        return Format(Tr("scanned %s (%s%s) in %s s: %s"),
                      {what, counted(TrN("%s probe", "%s probes", done), done), waited, secondsText,
                       modules});
    }
    return Format(
        Tr("scan interrupted after %s of %s probes (%s%s) in %s s: %s"),
        {std::to_string(done), std::to_string(total), what, waited, secondsText, modules});
}

}  // namespace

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
    const std::string where = Format(Tr("configuration address %s"), {std::to_string(address)});
    return keys.empty() ? where : keys + " (" + where + ")";
}

void ReadConfigImage(ModuleLink& link, const std::vector<uint8_t>& addresses,
                     rqlink::ConfigImage& image, ProgressBar& progress) {
    std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    BarProgress observer(progress, Tr("reading the configuration"));
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(link.Target(), bytes, observer);
    progress.Clear();
    if (end.Outcome != rqlink::TransferEnd::Done)
        link.Fail(Format(Tr("cannot read %s"), {ItemName(bytes.at(end.Item).Address)}), end.Result);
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
        link.Fail(Format(Tr("no identity from the module at address %s, %s Bd"),
                         {std::to_string(data.ModuleAddress), std::to_string(data.BaudRate)}),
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
    // The labels are padded to one width in every language, so the values stand in a column.
    const std::array<std::string, 4> labels = {Tr("module"), Tr("address"), Tr("speed"),
                                               Tr("link")};
    std::size_t width = 0;
    for (const std::string& label : labels) width = std::max(width, Utf8Width(label));
    const auto label = [&](std::size_t k) {
        return labels[k] + std::string(width + 2 - Utf8Width(labels[k]), ' ');
    };
    out << label(0) << identity.Text() << "\n"
        << label(1) << static_cast<int>(data.ModuleAddress) << "\n"
        << label(2) << data.BaudRate << " Bd\n"
        << label(3) << LinkDescription(data) << "\n";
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
    std::cerr << ScanSummary(range.Count(), rates.size(), done, total, complete, waits, seconds,
                             found.size())
              << "\n";
    if (!complete) return kExitInterrupted;
    return found.empty() ? kExitFailure : kExitOk;
}

}  // namespace ctl
