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
#include "link/LinkWait.h"
#include "link/Txxx417.h"
#include "platform/LocalTime.h"
#include "platform/NumberConversion.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace ctl {

namespace {

// Finds modules on the bus, shows the identity of one, and provides the link opening, lock wait
// and configuration reading that commands share. ScanLink probes every chosen address at every
// chosen speed until it is done or interrupted, passes each module to a callback as soon as it
// answers, and returns a ScanRun with the tallies. RunScan turns that run into text or JSON and an
// exit code. The scan's summary goes to standard error, so standard output holds results only.
// During a LAN scan the UDP timeout in the shared context data is set to 0 and put back when
// ScanLink is left.
std::string TrimmedRight(std::string text) {
    // For text of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
    // is erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

namespace {

// "scanned 256 addresses at 1 speed (256 probes, each waiting up to 60 ms) in 15.4 s: 1
// module found", or how far an interrupted scan got.
// Whole milliseconds as they are, a fraction with one decimal.
int WaitDecimals(std::chrono::microseconds wait) {
    return wait % std::chrono::milliseconds(1) == std::chrono::microseconds(0) ? 0 : 1;
}

std::string WaitText(std::chrono::microseconds wait) {
    std::ostringstream text;
    // 60000 µs gives "60" and 12500 µs gives "12.5", with the point then replaced by the locale's
    // separator. The JSON output does not use this text, since numbers there need a point.
    text << std::fixed << std::setprecision(WaitDecimals(wait)) << wait.count() / 1000.0;
    std::string ms = text.str();
    std::replace(ms.begin(), ms.end(), '.', platform::LocaleDecimalSeparator());
    return ms;
}

// Joins separately translated pieces, each with its own plural form. The addresses and speeds are
// those planned; done and total tell how far the scan got.
std::string ScanSummary(std::size_t addresses, std::size_t speeds, std::size_t done,
                        std::size_t total, bool complete,
                        const std::vector<std::chrono::microseconds>& waits, double seconds,
                        std::size_t found, std::optional<std::chrono::microseconds> margin,
                        std::size_t roundTrips) {
    // `pattern` is the form of TrN for `n`.
    const auto counted = [](const char* pattern, std::size_t n) {
        return Format(pattern, {std::to_string(n)});
    };
    std::string waited;
    // No waits are recorded if the scan was interrupted before its first probe; minmax_element
    // would then return end iterators that must not be dereferenced.
    if (!waits.empty()) {
        const auto [least, most] = std::minmax_element(waits.begin(), waits.end());
        std::string ms = WaitText(*least);
        // Equal extremes are shown once, as "60"; waits of 20 and 60 ms become "20-60".
        if (*most != *least) ms += "-" + WaitText(*most);
        waited = Format(Tr(", each waiting up to %s ms"), {ms});
    }
    if (margin) {
        std::ostringstream marginMs;
        marginMs << std::fixed << std::setprecision(1) << margin->count() / 1000.0;
        std::string text = marginMs.str();
        std::replace(text.begin(), text.end(), '.', platform::LocaleDecimalSeparator());
        waited += Format(TrN(", the network's margin %s ms from %s round trip",
                             ", the network's margin %s ms from %s round trips", roundTrips),
                         {text, std::to_string(roundTrips)});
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
    // The 0 stands for no --timeout on the command line.
    link.Open(context.Data.BaudRate,
              ReplyTimeoutMs(context.Data, context.Line.Link.TimeoutMs.value_or(0)));
}

namespace {

// The bar's progress; when asked, an interrupt stops the read before the next request.
class ReadProgress : public BarProgress {
  public:
    ReadProgress(ProgressBar& bar, std::string label, bool stop)
        : BarProgress(bar, std::move(label)), stop_(stop) {}
    // False asks the transfer to stop. With stop_ unset this is always true, so Ctrl+C does not
    // cut the read short.
    bool Pause() override { return !(stop_ && Interrupted()); }

  private:
    bool stop_;
};

}  // namespace

// The usage message in LockWait names this limit as well; change both together.
constexpr double kMaxLockWaitSeconds = 3600;

// Without --lock-wait the result is zero.
std::chrono::milliseconds LockWait(const CommandArguments& args) {
    if (!args.Has("--lock-wait")) return std::chrono::milliseconds(0);
    const double seconds = ParseDecimal(*args.Value("--lock-wait"), "--lock-wait");
    if (!(seconds >= 0 && seconds <= kMaxLockWaitSeconds))
        throw UsageError(Tr("--lock-wait must be 0-3600 seconds"));
    // Adding 0.5 before the cast rounds to the nearest millisecond: 1.2346 s becomes 1235.1 and
    // then 1235. This holds only for values that are not negative, and casting a NaN would be
    // undefined, so the range check must come first.
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 + 0.5));
}

// The values are gathered in a list of their own and copied into image only after the whole
// transfer, so an interrupted read leaves image as it was.
void ReadConfigImage(ModuleLink& link, const std::vector<uint8_t>& addresses,
                     rqlink::ConfigImage& image, ProgressBar& progress, bool stopOnInterrupt) {
    std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    const std::string count = std::to_string(bytes.size());
    if (stopOnInterrupt && Interrupted())
        throw Interruption(
            Format(Tr("interrupted before any of the %s configuration bytes was read"), {count}));
    ReadProgress observer(progress, Tr("reading the configuration"), stopOnInterrupt);
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(link.Target(), bytes, observer);
    // The bar is cleared before any message or exception, so that error text does not land on its
    // line.
    progress.Clear();
    // When stopped, Item serves as a count: 5 means that items 0 to 4 were read. On a failure
    // below, the same field is the index of the byte that could not be read.
    if (end.Outcome == rqlink::TransferEnd::Stopped)
        throw Interruption(Format(Tr("interrupted after reading %s of the %s configuration bytes"),
                                  {std::to_string(end.Item), count}));
    if (end.Outcome != rqlink::TransferEnd::Done)
        link.Fail(Format(Tr("cannot read %s"), {ItemName(bytes.at(end.Item).Address)}), end.Result);
    for (const rqlink::ConfigByte& b : bytes) image.at(b.Address) = b.Value;
}

int RunInfo(Context& context, const Words& words) {
    // The command's name is taken from the line as typed, so a usage error names the word the user
    // gave.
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
        // Padding goes by Utf8Width, not size(), because a translated letter may take several
        // bytes. With "module", "address", "speed" and "link" the width is 7, so "module" gets 3
        // spaces and "address" 2.
        return labels[k] + std::string(width + 2 - Utf8Width(labels[k]), ' ');
    };
    // The address is cast to int because a byte type would be streamed as a character.
    out << label(0) << identity.Text() << "\n"
        << label(1) << static_cast<int>(data.ModuleAddress) << "\n"
        << label(2) << data.BaudRate << " Bd\n"
        << label(3) << LinkDescription(data) << "\n";
    return kExitOk;
}

// Turns the options into the rule from which each probe's wait is computed. It only reads options
// and throws usage errors, so it can run before the link exists.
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
        // Kept apart from the value because --net-margin 0 is allowed: it too must stop ScanLink
        // from measuring a margin of its own.
        rule.NetMarginGiven = true;
    }
    return rule;
}

// Calls found during the scan, right after each answer; an interrupt does not throw but returns a
// run that is not complete.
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
    ProbeWaitRule rule = ScanWaitRule(context, args, data);

    CatchInterrupt();
    // The LAN library opened with no UDP timeout of its own waits what each speed's setting
    // gives, so a wait changes without opening the link anew.
    struct KeptUdpTimeout {
        // The destructor puts the timeout back on every way out, exceptions included. As kept is
        // declared before link, it is destroyed after it, so the value stays 0 for as long as the
        // link lives.
        TData& Data;
        const uint32_t Ms;
        ~KeptUdpTimeout() { Data.UdpTimeout = Ms; }
    } kept{data, data.UdpTimeout};
    // Must come after kept has copied the old value, or 0 would be restored.
    if (!serial) data.UdpTimeout = 0;
    ModuleLink link(data);
    // An address that does not answer is what a scan finds out, not a lost reply.
    link.RetryTimedOutReads(false);
    // Each request's end, so that the round trips of the modules that answer give the network's
    // margin.
    std::vector<std::chrono::steady_clock::time_point> ends;
    // Only good results are noted. The list is emptied before each address, so it holds the round
    // trips of one identity read.
    link.HearEachResult([&](uint8_t result) {
        if (result == kResultOk) ends.push_back(std::chrono::steady_clock::now());
    });
    std::vector<std::chrono::microseconds> beyondLine;
    // The link is opened at the first probe, when its speed and wait are known; later changes go
    // through SetSpeed.
    bool open = false;
    ProgressBar bar(true);
    run.Range = range;
    // 256 addresses at 2 speeds make 512 probes.
    run.Total = run.Rates.size() * range.Count();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < run.Rates.size(); ++r) {
        if (Interrupted()) break;
        const uint32_t rate = run.Rates[r];
        std::chrono::microseconds wait{0};
        // An int, not a byte: with 255 as the last address a uint8_t would wrap to 0 and the loop
        // would never end.
        for (int address = range.First; address <= range.Last && !Interrupted(); ++address) {
            // Computed anew for each address, because a module found on the way can change the
            // measured margin in rule.
            const std::chrono::microseconds now = rqlink::ProbeWait(rule, rate);
            // The first address of each speed always sets the link, since a new speed must be set
            // even if its wait is unchanged.
            if (now != wait || address == range.First) {
                if (!open) {
                    link.Open(rate, ProbeWaitMs(rule, rate));
                    open = true;
                } else {
                    link.SetSpeed(rate, ProbeWaitMs(rule, rate));
                }
                // A wait of a fraction of a millisecond goes to a library that takes it; one
                // that does not waits the whole milliseconds above.
                wait = now;
                if (now % std::chrono::milliseconds(1) != std::chrono::microseconds(0) &&
                    !rqlink::LinkSetWait(data.Kind, link.Target().Handle, now)) {
                    // Holds the wait really in force, so the tallies below and the summary show
                    // the whole milliseconds used.
                    wait = std::chrono::milliseconds(ProbeWaitMs(rule, rate));
                }
            }
            // Starts a new entry when the speed or the wait changes. If the wait changes after the
            // 11th of 256 probes, the entries count 11 and 245. The three lists grow together and
            // share an index; WaitRates holds positions in Rates, not speeds.
            if (run.Waits.empty() || run.WaitRates.back() != r || run.Waits.back() != wait) {
                run.Waits.push_back(wait);
                run.WaitRates.push_back(r);
                run.WaitProbes.push_back(0);
            }
            ++run.WaitProbes.back();
            bar.Show(
                run.Done, run.Total,
                Format(Tr("%s Bd, address %s"), {std::to_string(rate), std::to_string(address)}));
            Identity identity;
            const uint8_t a = static_cast<uint8_t>(address);
            ends.clear();
            const auto asked = std::chrono::steady_clock::now();
            const uint8_t result = link.ReadIdentity(a, identity);
            if (result == kResultOk) {
                run.Found.push_back({a, rate, identity});
                bar.Clear();
                // The bar is cleared first, so that the callback can print. The reference it gets
                // is good only until the next push_back into Found, so a callback must copy what
                // it wants to keep.
                found(run.Found.back());
                // The first round trip runs from the question, each later one from the end before
                // it: ends at 20 and 45 ms give 20 and 25 ms.
                auto from = asked;
                for (const auto end : ends) {
                    beyondLine.push_back(rqlink::BeyondTheLine(
                        std::chrono::duration_cast<std::chrono::microseconds>(end - from), rate));
                    from = end;
                }
                // A margin the options give, or a wait they fix, is kept as given.
                const bool measured =
                    !serial && !rule.NetMarginGiven && !rule.TimeoutMs && !rule.UdpTimeoutMs;
                if (measured && !beyondLine.empty()) {
                    // Worked out from all round trips so far, not just this module's, and used
                    // from the next address on.
                    rule.MeasuredMargin = rqlink::MeasuredNetMargin(beyondLine);
                    run.MeasuredMargin = rule.MeasuredMargin;
                    run.RoundTrips = beyondLine.size();
                }
            } else if (result == rqlink::kResultUnreachable) {
                // Nothing on the network takes the converter's datagrams: every address would
                // say the same.
                bar.Clear();
                link.Fail(Tr("the scan stopped"), result);
            }
            // Silent addresses count as done too. An interrupt during a probe takes effect only
            // after that probe is counted.
            ++run.Done;
        }
    }
    bar.Clear();
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cerr << ScanSummary(range.Count(), run.Rates.size(), run.Done, run.Total, run.Complete(),
                             run.Waits, run.Seconds, run.Found.size(), run.MeasuredMargin,
                             run.RoundTrips)
              << "\n";
    return run;
}

int RunScan(Context& context, const Words& words) {
    const CommandArguments args("scan", words);
    args.ExpectOperands(0, 0, "");
    // In text mode each module is printed and flushed at once, so a long scan shows its finds
    // early; with --json the callback stays silent and one object is written at the end.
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
        for (std::size_t i = 0; i < run.Waits.size(); ++i) {
            json.BeginObject()
                .Int("baud", run.Rates[run.WaitRates[i]])
                .Fixed("ms", run.Waits[i].count() / 1000.0, WaitDecimals(run.Waits[i]))
                .Int("probes", static_cast<int64_t>(run.WaitProbes[i]))
                .EndObject();
        }
        json.EndArray();
        // Both keys are left out when no margin was measured, as on a serial link or when the
        // options set the wait.
        if (run.MeasuredMargin) {
            json.Fixed("net_margin_ms", run.MeasuredMargin->count() / 1000.0, 3)
                .Int("round_trips", static_cast<int64_t>(run.RoundTrips));
        }
        json.Fixed("seconds", run.Seconds, 3).Bool("complete", run.Complete());
        context.Out << json.EndObject().Text() << "\n";
    }
    // Being interrupted outranks the finds: a scan cut short returns this code even if modules
    // answered. A complete scan that found nothing counts as a failure.
    if (!run.Complete()) return kExitInterrupted;
    return run.Found.empty() ? kExitFailure : kExitOk;
}

}  // namespace ctl
