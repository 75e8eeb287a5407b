// The doctor's checks of the module: its identity where the settings say, a short scan when
// it is silent, and the link's round trip and health.
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <sstream>

#include "doctor/Doctor.h"
#include "link/ConfigMemory.h"
#include "link/ConfigTransfer.h"
#include "link/ProbeWait.h"
#include "platform/LocalTime.h"
#include "platform/NumberConversion.h"
#include "protocol/LinkStats.h"
#include "protocol/ModuleCommands.h"
#include "service/BackupFile.h"
#include "service/Errors.h"
#include "service/Interrupt.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace doctor {

using ctl::Format;
using ctl::Marked;
using ctl::Tr;

namespace {

using Clock = std::chrono::steady_clock;

// The round trip is measured over this many identity requests.
constexpr int kRoundTrips = 20;
// The short scan of the addresses at the configured speed stops after this long; a full
// scan is rq270ctl scan's work.
constexpr std::chrono::seconds kScanBudget{12};

// Gives milliseconds with one decimal: 12345 µs reads 12.3, or 12,3 where the locale's separator
// is a comma.
std::string Milliseconds(std::chrono::microseconds time) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << time.count() / 1000.0;
    std::string ms = text.str();
    std::replace(ms.begin(), ms.end(), '.', platform::LocaleDecimalSeparator());
    return ms;
}

// A reply that did not come, or came garbled: what a module at another address or speed
// gives. Any other failure (the device, the network) says itself.
bool Silent(uint8_t result) {
    // Success and every code outside these four count as not silent, so they start no scan and get
    // no advice about cables or addresses.
    return result == 1 || result == 2 || result == 3 || result == 5;
}

std::string SpeedOption(uint32_t rate) {
    return "--baud " + std::to_string(rate);
}

// What the short scan came to. Address and Rate mean something only with Any set, while Probes
// counts in every outcome. At most one of the four flags is true; all false means the whole plan
// was asked without an answer.
struct Found {
    bool Any = false;
    uint8_t Address = 0;
    uint32_t Rate = 0;
    std::string Identity;
    std::size_t Probes = 0;
    bool Cut = false;      // the budget ran out
    bool Stopped = false;  // Ctrl+C
    bool Unreachable = false;
};

// The other speeds at the configured address, then the other addresses at its speed; stops
// at the first module that answers.
Found ShortScan(const Setup& setup, const ModuleWork& work) {
    // A copy, so clearing UdpTimeout for the scan leaves the caller's settings as they were.
    TData data = setup.Data;
    // The LAN library opened without a UDP timeout of its own waits each speed's probe wait.
    if (data.Kind == ikLanConverter) data.UdpTimeout = 0;
    // The rule stays the same for the whole scan, but the wait is worked out from it anew for each
    // rate.
    rqlink::ProbeWaitRule rule;
    rule.Lan = data.Kind == ikLanConverter;
    rule.TimeoutMs = setup.TimeoutMs;
    std::vector<uint32_t> rates;
    // The configured speed is left out because CheckModule has just asked it at this address. A
    // configured speed that the table does not hold leaves out nothing, and every speed is tried.
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        if (BaudCodeToRate(code) != setup.Data.BaudRate) rates.push_back(BaudCodeToRate(code));
    // The most probes there can be: one for each speed in the list and one for each of the 255
    // addresses besides the configured one. With five other speeds that is 260; a scan that ends
    // early stays below it.
    const std::size_t total = rates.size() + 255;
    Found found;
    ctl::ModuleLink link(data);
    // A silent probe has its answer.
    link.RetryTimedOutReads(false);
    bool open = false;
    // The first call opens the link and later ones change the speed on that same link. The flag is
    // set after the call, so a failure thrown by Open leaves it false and goes up to CheckModule,
    // which reports it.
    const auto at = [&](uint32_t rate) {
        if (!open)
            link.Open(rate, rqlink::ProbeWaitMs(rule, rate));
        else
            link.SetSpeed(rate, rqlink::ProbeWaitMs(rule, rate));
        open = true;
    };
    // True only for an answer. An unreachable network returns false like silence does, so callers
    // must test found.Unreachable as well or they would go on probing. The probe is counted before
    // its result is judged, so the one that answers is included.
    const auto probe = [&](uint8_t address, uint32_t rate) {
        ctl::Identity identity;
        const uint8_t result = link.ReadIdentity(address, identity);
        ++found.Probes;
        if (work.Progress) work.Progress(found.Probes, total);
        if (result == rqlink::kResultUnreachable) found.Unreachable = true;
        if (result != kResultOk) return false;
        // The right side is built before it is assigned, so the probe count carries over while the
        // three flags are cleared.
        found = {true, address, rate, identity.Text(), found.Probes, false, false, false};
        return true;
    };
    // The time budget does not cover this stage: it ends on an answer, on Ctrl+C, on an
    // unreachable network or when the speeds run out.
    for (const uint32_t rate : rates) {
        if (ctl::Interrupted()) {
            found.Stopped = true;
            return found;
        }
        at(rate);
        // Unreachable comes from the network path, which another speed or module address does not
        // change, so further probes would only repeat it.
        if (probe(setup.Data.ModuleAddress, rate) || found.Unreachable) return found;
    }
    // Without this the address stage would run at the last speed tried. When the list of speeds
    // was empty, this call also opens the link.
    at(setup.Data.BaudRate);
    // Set only now, so the time spent on the speeds takes nothing from the addresses.
    const Clock::time_point end = Clock::now() + kScanBudget;
    // An int on purpose: a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int address = 0; address <= 255; ++address) {
        if (address == setup.Data.ModuleAddress) continue;
        if (ctl::Interrupted()) {
            found.Stopped = true;
            break;
        }
        // Looked at between probes, never during one, so the stage can overrun the budget by the
        // wait of one probe.
        if (Clock::now() >= end) {
            found.Cut = true;
            break;
        }
        if (probe(static_cast<uint8_t>(address), setup.Data.BaudRate) || found.Unreachable) break;
    }
    return found;
}

// Turns the scan's outcome into a single finding, tested in the order hit, interruption, nothing
// found. Only a hit fills FoundRate and FoundAddress; Answered stays false, because the module is
// not where the settings say.
void ReportScan(const Setup& setup, const Found& found, double seconds, Report& report,
                ModuleResult& result) {
    const TData& data = setup.Data;
    const std::string address = std::to_string(data.ModuleAddress);
    const std::string rate = std::to_string(data.BaudRate);
    if (found.Any) {
        result.FoundRate = found.Rate;
        result.FoundAddress = found.Address;
        // The rate tells which stage found the module. Another rate means the speed stage, which
        // kept the configured address; the same rate means the address stage. Either way one
        // setting differs and the advice names just that one: settings of 9600 Bd and a hit at
        // 19200 give "--baud 19200".
        if (found.Rate != data.BaudRate) {
            report.Warn("scan",
                        Format(Tr("scan: the module (%s) answers at %s Bd, the settings say %s"),
                               {found.Identity, std::to_string(found.Rate), rate}),
                        Format(Tr("rq270ctl %s ..., or %s Bd in the program's \"Připojení\""),
                               {SpeedOption(found.Rate), std::to_string(found.Rate)}));
        } else {
            report.Warn("scan",
                        Format(Tr("scan: a module (%s) answers at address %s, the settings say "
                                  "%s"),
                               {found.Identity, std::to_string(found.Address), address}),
                        Format(Tr("rq270ctl --address %s ..., or address %s in the program's "
                                  "\"Připojení\""),
                               {std::to_string(found.Address), std::to_string(found.Address)}));
        }
        return;
    }
    // An interrupted scan proves nothing about the places not asked, so it is a warning and not a
    // problem.
    if (found.Stopped) {
        report.Warn("scan",
                    Format(Tr("scan: interrupted after %s probes, nothing found so far"),
                           {std::to_string(found.Probes)}),
                    Tr("rq270ctl doctor again, or rq270ctl scan"));
        return;
    }
    std::ostringstream time;
    time << std::fixed << std::setprecision(1) << seconds;
    std::string secondsText = time.str();
    std::replace(secondsText.begin(), secondsText.end(), '.', platform::LocaleDecimalSeparator());
    // With the configured speed in the table, the first stage made kBaudCodeCount - 1 probes and
    // the rest were addresses: were there six speeds, 65 probes would mean 60 other addresses. Cut
    // is set only in the address stage, so the difference cannot go below zero there.
    const std::string asked =
        found.Cut ? Format(Tr("scan: nothing answers at address %s at the other speeds, nor at "
                              "the first %s other addresses at %s Bd (%s probes in %s s, then "
                              "the time set aside ran out)"),
                           {address, std::to_string(found.Probes - (kBaudCodeCount - 1)), rate,
                            std::to_string(found.Probes), secondsText})
                  : Format(Tr("scan: nothing answers at address %s at the other speeds, nor at "
                              "any other address at %s Bd (%s probes in %s s)"),
                           {address, rate, std::to_string(found.Probes), secondsText});
    report.Bad("scan", asked,
               Tr("check the cable, the module's power and the converter; rq270ctl scan asks "
                  "every address at every speed"));
}

// 20 identity requests: how many came back, the round trip against the line's floor, and what
// the link had to drop or repair meanwhile.
void CheckRoundTrip(ctl::ModuleLink& link, const TData& data, Report& report) {
    // The counters may already hold events from opening the link and the first identity request,
    // so only their growth across this test is reported. If they cannot be read, the verdict rests
    // on the replies and their times alone.
    ctl::LinkStatsBlock before{};
    const bool counted = link.Stats(before);
    std::vector<std::chrono::microseconds> times;
    int answered = 0;
    for (int k = 0; k < kRoundTrips && !ctl::Interrupted(); ++k) {
        std::array<uint8_t, 5> b{};
        const Clock::time_point start = Clock::now();
        const uint8_t result = link.Request(data.ModuleAddress, ReadIdentity, 0, b);
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        // Only answered requests are timed; a failed one would bring its reply wait into the
        // median instead of the line's own speed.
        if (result == kResultOk) {
            ++answered;
            times.push_back(took);
        }
    }
    const std::chrono::microseconds floor = rqlink::ProbeFloor(data.BaudRate);
    std::string drops;
    if (counted) {
        ctl::LinkStatsBlock after{};
        link.Stats(after);
        const std::pair<int, const char*> kinds[] = {
            {lsTimeouts, Marked("%s timed out")},
            {lsBadCrcs, Marked("%s with a bad CRC")},
            {lsStaleDropped, Marked("%s stale")},
            {lsForeignDropped, Marked("%s foreign")},
            {lsNoFrames, Marked("%s bytes that made no frame")},
            {lsResyncs, Marked("%s resynchronisations")},
            {lsReopenings, Marked("%s reopenings")},
        };
        for (const auto& [word, text] : kinds) {
            // Timeouts going from 3 to 5 add "2 timed out" to the list. A single entry is enough
            // for the warning below, even when all 20 requests were answered.
            const uint32_t n = after[word] - before[word];
            if (n != 0)
                drops += (drops.empty() ? "" : ", ") + Format(Tr(text), {std::to_string(n)});
        }
    }
    std::string what;
    // This return must stay ahead of the median and the worst time, which index into the list and
    // would read outside an empty one.
    if (times.empty()) {
        report.Bad("round-trip",
                   Format(Tr("round trip: none of %s identity requests answered"),
                          {std::to_string(kRoundTrips)}),
                   Tr("the module answered once and then stopped: check the cable and the "
                      "module's power"));
        return;
    }
    std::sort(times.begin(), times.end());
    // With 20 times this is index 10, the eleventh shortest. One slow exchange shows up as the
    // worst time but hardly moves the median, which is what the verdict uses.
    const std::chrono::microseconds median = times[times.size() / 2];
    what = Format(Tr("round trip: %s of %s identity requests answered, median %s ms, worst %s "
                     "ms, the line's floor %s ms at %s Bd"),
                  {std::to_string(answered), std::to_string(kRoundTrips), Milliseconds(median),
                   Milliseconds(times.back()), Milliseconds(floor), std::to_string(data.BaudRate)});
    if (!drops.empty()) what += Format(Tr("; dropped or repaired: %s"), {drops});
    // Half the floor again, at least 5 ms, more through a LAN converter, covers the scheduling
    // of both ends; an adapter that holds replies back shows well beyond it.
    std::chrono::microseconds allowance =
        std::max<std::chrono::microseconds>(floor / 2, std::chrono::milliseconds(5));
    if (data.Kind == ikLanConverter)
        allowance += std::chrono::milliseconds(rqlink::kDefaultNetMarginMs);
    // Losses are judged before slowness, so a line with both gets the advice about cables and not
    // the one about latency; the median still stands in the text.
    if (answered < kRoundTrips || !drops.empty()) {
        report.Warn("round-trip", what,
                    Tr("replies lost or spoilt on the way: check the cable, its plugs, screen "
                       "and terminator; rq270ctl --trace FILE shows each frame"));
    } else if (median > floor + allowance) {
        report.Warn("round-trip", what,
                    Tr("each exchange takes far longer than the line needs: a USB adapter's "
                       "latency_timer, a busy network or computer"));
    } else {
        report.Good("round-trip", what);
    }
}

// Reads the setting addresses over the open link and returns the backup file's text. Any end other
// than Done gives an empty string, so a partly read configuration never passes for a backup.
std::string Backup(ctl::ModuleLink& link, const TData& data, const std::string& identity) {
    rqlink::ConfigImage image{};
    std::vector<rqlink::ConfigByte> bytes =
        rqlink::ConfigBytesAt(image, rqlink::AllSettingAddresses());
    rqlink::TransferObserver observer;
    if (rqlink::ReadConfigBytes(link.Target(), bytes, observer).Outcome !=
        rqlink::TransferEnd::Done)
        return "";
    // The transfer works on the list of bytes, so each value has to be put at its address in the
    // image before the text is made.
    for (const rqlink::ConfigByte& b : bytes) image.at(b.Address) = b.Value;
    ctl::BackupHeader header;
    header.Identity = identity;
    header.Date = platform::IsoTimeNow();
    header.Address = data.ModuleAddress;
    header.BaudRate = data.BaudRate;
    header.SavedBy = "rq270ctl doctor --bundle";
    return ctl::BackupText(header, image);
}

// Over a LAN converter, silence can come from the network as well as from the module, so the
// advice there names the UDP port and address to test.
std::string SilentTodo(const TData& data) {
    if (data.Kind == ikLanConverter)
        return Format(Tr("the converter is switched off, at another address, or a firewall "
                         "drops UDP port %s: ping %s; sudo nft list ruleset shows the "
                         "firewall's rules"),
                      {std::to_string(data.UdpPort), data.IpAddress});
    return Tr("check the module's address and speed, the cable and the module's power");
}

}  // namespace

// The identity request decides the path: an answer leads to the round trip, the optional backup
// and the counters; silence leads to the short scan unless Quick is set; any other failure ends
// the check. A failure to open the link, here or for the scan, becomes a finding instead of
// leaving the function.
ModuleResult CheckModule(const Setup& setup, Report& report, const ModuleWork& work) {
    ModuleResult result;
    TData data = setup.Data;
    const std::string address = std::to_string(data.ModuleAddress);
    const std::string rate = std::to_string(data.BaudRate);
    // Declared outside the block because it still decides about the scan after the link has
    // closed.
    uint8_t code = kResultOk;
    {
        ctl::ModuleLink link(data);
        try {
            link.Open(data.BaudRate, ctl::ReplyTimeoutMs(data, setup.TimeoutMs.value_or(0)));
        } catch (const ctl::Failure& e) {
            report.Bad("module", Format(Tr("module: not asked: %s"), {e.what()}),
                       Tr("the lines above say why"));
            return result;
        }
        ctl::Identity identity;
        code = link.ReadIdentity(data.ModuleAddress, identity);
        if (code == kResultOk) {
            result.Answered = true;
            result.Identity = identity.Text();
            report.Good("module", Format(Tr("module: %s answers at address %s, %s Bd"),
                                         {identity.Text(), address, rate}));
            // The round trip comes before the backup so that the backup's traffic stays out of its
            // counts. The health text is taken last and so covers both.
            CheckRoundTrip(link, data, report);
            if (work.Backup) result.ConfigBackup = Backup(link, data, identity.Text());
            result.LinkStats =
                ctl::LinkStatsText(data.Kind, link.Target().Handle, false, link.Retries());
            return result;
        }
        // The text and the counters come from the open link, so both are fetched before the block
        // ends.
        const std::string text = link.ResultText(code);
        result.LinkStats =
            ctl::LinkStatsText(data.Kind, link.Target().Handle, false, link.Retries());
        if (code == rqlink::kResultUnreachable) {
            report.Bad("module",
                       Format(Tr("module: the network answered at once that nothing takes the "
                                 "datagrams (ICMP unreachable): %s"),
                              {text}),
                       Format(Tr("check the IP address and UDP port; ping %s"), {data.IpAddress}));
            return result;
        }
        report.Bad(
            "module",
            Format(Tr("module: no identity at address %s, %s Bd: %s"), {address, rate, text}),
            Silent(code) ? SilentTodo(data) : Tr("the lines above say why"));
        // The link closes here: a serial device is open to one link at a time.
    }
    // Only silence can mean another speed or address; a failing device or network would fail the
    // scan's probes too.
    if (!Silent(code)) return result;
    if (setup.Quick) {
        report.Warn("scan", Tr("scan: not made (--quick)"),
                    Tr("rq270ctl doctor without --quick asks the other speeds and addresses"));
        return result;
    }
    // Timed from before the link opens, so the seconds shown cover both stages: 8 s of speeds and
    // a full address budget read as about 20 s.
    const Clock::time_point start = Clock::now();
    Found found;
    try {
        found = ShortScan(setup, work);
    } catch (const ctl::Failure& e) {
        report.Bad("scan", Format(Tr("scan: %s"), {e.what()}), Tr("the lines above say why"));
        return result;
    }
    ReportScan(setup, found, std::chrono::duration<double>(Clock::now() - start).count(), report,
               result);
    return result;
}

// The order matters to the reader, since the module's advice can be "the lines above say why",
// meaning the findings of the first two checks. Their findings do not stop the run: the module is
// asked even after a problem on the path.
ModuleResult RunDoctor(const System& system, const Setup& setup, Report& report,
                       const ModuleWork& work) {
    CheckSettings(system, setup, report);
    CheckPath(system, setup, report);
    return CheckModule(setup, report, work);
}

}  // namespace doctor
