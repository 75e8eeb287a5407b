// info, scan and the helpers the commands share.
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Scan.h"
#include "cli/Terminal.h"
#include "link/Txxx417.h"
#include "platform/LocalTime.h"
#include "platform/NumberConversion.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace ctl {

namespace {

std::string TrimmedRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

namespace {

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

namespace {

// The bar's progress; when asked, an interrupt stops the read before the next request.
class ReadProgress : public BarProgress {
  public:
    ReadProgress(ProgressBar& bar, std::string label, bool stop)
        : BarProgress(bar, std::move(label)), stop_(stop) {}
    bool Pause() override { return !(stop_ && Interrupted()); }

  private:
    bool stop_;
};

}  // namespace

constexpr double kMaxLockWaitSeconds = 3600;

std::chrono::milliseconds LockWait(const CommandArguments& args) {
    if (!args.Has("--lock-wait")) return std::chrono::milliseconds(0);
    const double seconds = ParseDecimal(*args.Value("--lock-wait"), "--lock-wait");
    if (!(seconds >= 0 && seconds <= kMaxLockWaitSeconds))
        throw UsageError(Tr("--lock-wait must be 0-3600 seconds"));
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 + 0.5));
}

void ReadConfigImage(ModuleLink& link, const std::vector<uint8_t>& addresses,
                     rqlink::ConfigImage& image, ProgressBar& progress, bool stopOnInterrupt) {
    std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    const std::string count = std::to_string(bytes.size());
    if (stopOnInterrupt && Interrupted())
        throw Interruption(
            Format(Tr("interrupted before any of the %s configuration bytes was read"), {count}));
    ReadProgress observer(progress, Tr("reading the configuration"), stopOnInterrupt);
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(link.Target(), bytes, observer);
    progress.Clear();
    if (end.Outcome == rqlink::TransferEnd::Stopped)
        throw Interruption(Format(Tr("interrupted after reading %s of the %s configuration bytes"),
                                  {std::to_string(end.Item), count}));
    if (end.Outcome != rqlink::TransferEnd::Done)
        link.Fail(Format(Tr("cannot read %s"), {ItemName(bytes.at(end.Item).Address)}), end.Result);
    for (const rqlink::ConfigByte& b : bytes) image.at(b.Address) = b.Value;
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

ProbeWaitRule ScanWaitRule(const Context& context, const CommandArguments& args,
                           const TData& data) {
    const std::string& command = context.Line.Words.front();
    const bool serial = data.Kind != ikLanConverter;
    ProbeWaitRule rule;
    rule.Lan = !serial;
    rule.TimeoutMs = context.Line.Link.TimeoutMs;
    // Only an explicit --udp-timeout: the settings file's is the windows' wait for a module
    // known to be there, at least a second, far too long for each silent address.
    rule.UdpTimeoutMs = context.Line.Link.UdpTimeout;
    if (args.Has("--net-margin")) {
        if (serial)
            throw UsageError(
                Format(Tr("%s: --net-margin is for a LAN converter (--lan)"), {command}));
        if (rule.TimeoutMs || rule.UdpTimeoutMs) {
            throw UsageError(Format(Tr("%s: --net-margin adds to the time a reply needs; "
                                       "--timeout and --udp-timeout set the whole wait instead"),
                                    {command}));
        }
        rule.NetMarginMs =
            ParseNumber(*args.Value("--net-margin"), 0, kMaxNetMarginMs, "--net-margin");
    }
    return rule;
}

ScanRun ScanLink(Context& context, const CommandArguments& args,
                 const std::function<void(const FoundModule&)>& found) {
    const AddressRange range =
        args.Has("--addresses") ? ParseAddressRange(*args.Value("--addresses")) : AddressRange{};
    TData& data = context.Data;
    const bool serial = data.Kind != ikLanConverter;
    ScanRun run;
    // A LAN converter carries the bus at the speed it is given; the scan keeps to that one
    // unless told otherwise.
    run.Rates = args.Has("--bauds") ? ParseBauds(*args.Value("--bauds"))
                : serial            ? ParseBauds("all")
                                    : std::vector<uint32_t>{data.BaudRate};
    const ProbeWaitRule rule = ScanWaitRule(context, args, data);

    CatchInterrupt();
    ModuleLink link(data);
    // An address that does not answer is what a scan finds out, not a lost reply.
    link.RetryTimedOutReads(false);
    bool open = false;
    ProgressBar bar(true);
    run.Range = range;
    run.Total = run.Rates.size() * range.Count();
    const auto start = std::chrono::steady_clock::now();
    for (const uint32_t rate : run.Rates) {
        if (Interrupted()) break;
        const uint32_t wait = ProbeWaitMs(rule, rate);
        run.Waits.push_back(wait);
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
            bar.Show(
                run.Done, run.Total,
                Format(Tr("%s Bd, address %s"), {std::to_string(rate), std::to_string(address)}));
            Identity identity;
            const uint8_t a = static_cast<uint8_t>(address);
            if (link.ReadIdentity(a, identity) == kResultOk) {
                run.Found.push_back({a, rate, identity});
                bar.Clear();
                found(run.Found.back());
            }
            ++run.Done;
        }
    }
    bar.Clear();
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cerr << ScanSummary(range.Count(), run.Rates.size(), run.Done, run.Total, run.Complete(),
                             run.Waits, run.Seconds, run.Found.size())
              << "\n";
    return run;
}

int RunScan(Context& context, const Words& words) {
    const CommandArguments args("scan", words);
    args.ExpectOperands(0, 0, "");
    const ScanRun run = ScanLink(context, args, [&](const FoundModule& module) {
        if (context.Line.Json) return;
        context.Out << "address " << std::setw(3) << int(module.Address) << "  " << std::setw(6)
                    << module.Rate << " Bd  " << module.Id.Text() << std::endl;
    });
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject().Key("modules").BeginArray();
        for (const auto& module : run.Found) {
            json.BeginObject()
                .Int("address", module.Address)
                .Int("baud", module.Rate)
                .String("identity", module.Id.Text())
                .String("name", TrimmedRight(module.Id.Name))
                .String("version", TrimmedRight(module.Id.Version))
                .EndObject();
        }
        json.EndArray()
            .Int("probes", static_cast<int64_t>(run.Done))
            .Int("probes_planned", static_cast<int64_t>(run.Total))
            .Key("probe_waits")
            .BeginArray();
        for (std::size_t i = 0; i < run.Waits.size(); ++i)
            json.BeginObject().Int("baud", run.Rates[i]).Int("ms", run.Waits[i]).EndObject();
        json.EndArray().Fixed("seconds", run.Seconds, 3).Bool("complete", run.Complete());
        context.Out << json.EndObject().Text() << "\n";
    }
    if (!run.Complete()) return kExitInterrupted;
    return run.Found.empty() ? kExitFailure : kExitOk;
}

}  // namespace ctl
