/*
 * Reads a module step by step over one link and returns the results in a single ReportRecord. The
 * configuration has to come before the trend, because it decides which inputs are active and which
 * unit goes with their readings. A failed request is stored as an Outcome with the link's text and
 * the run continues; a progress callback that returns false ends it early, with what was read so
 * far. The record's own queries judge those Outcomes afterwards.
 */
#include "report/Gather.h"

#include <chrono>

#include "link/AinPass.h"
#include "link/Txxx417.h"
#include "platform/LocalTime.h"
#include "platform/Version.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace report {

namespace {

using Clock = std::chrono::steady_clock;

// What the progress names, translated where it is shown.
const char* const kIdentity = ctl::Marked("reading the identity");
const char* const kConfiguration = ctl::Marked("reading the configuration");
const char* const kTrend = ctl::Marked("sampling the analog inputs");
const char* const kSignals = ctl::Marked("reading the digital inputs and the status register");

// Hands back the same record, so `return Stopped(record)` in Gather copies it out with everything
// read up to that point; the parts not reached keep their initial values.
ReportRecord& Stopped(ReportRecord& record) {
    record.Stopped = true;
    return record;
}

Outcome Done() {
    return Outcome{true, std::string()};
}

Outcome FailedWith(const ctl::ModuleLink& link, uint8_t result) {
    return Outcome{false, link.ResultText(result)};
}

// One pass over the active inputs; a failed input is counted and the pass goes on.
void SamplePass(ctl::ModuleLink& link, ReportRecord& record, double seconds, bool first) {
    // Bit i stands for input i: with inputs 0, 1 and 2 active the mask is 7.
    uint8_t active = 0;
    std::array<const char*, rqlink::kAinInputCount> units{};
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const AnalogInput& input = record.Ain[static_cast<std::size_t>(i)];
        if (input.Active) active = static_cast<uint8_t>(active | (1u << i));
        units[static_cast<std::size_t>(i)] = input.Unit;
    }
    const rqlink::AinPassResult pass =
        rqlink::ReadAinPass(link.ToModule(), units, active, rqlink::AinFailure::GoesOn);
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        AnalogInput& input = record.Ain[at];
        if (!input.Active) continue;
        // A clear bit in Read is a failed input. If Read is 5, input 1 gives (5 >> 1) & 1 = 0 and
        // is counted as failed.
        if (((pass.Read >> i) & 1) == 0) {
            // The first pass alone sets Current and Value. A later failure shows only in
            // FailedSamples, which is why AnyReadFailed looks at both.
            if (first) input.Current = FailedWith(link, pass.Results[at]);
            ++input.FailedSamples;
            continue;
        }
        if (first) {
            input.Current = Done();
            input.Value = pass.Values[at];
        }
        // Samples and Times grow together, so equal indexes belong together. A failed read adds to
        // neither, and the inputs of one pass share the time at which it began.
        input.Samples.push_back(pass.Values[at].Value);
        input.Times.push_back(seconds);
    }
}

// The word is built from the four bytes after b[0]. On a failure `word` keeps its old content, so
// the caller must go by the returned code.
uint8_t ReadWord(ctl::ModuleLink& link, uint8_t address, uint8_t command, uint8_t channel,
                 uint32_t& word) {
    std::array<uint8_t, 5> b{};
    const uint8_t result = link.Request(address, command, channel, b);
    if (result == kResultOk) word = SignalWordFromBytes(b[1], b[2], b[3], b[4]);
    return result;
}

}  // namespace

// A setting may span several bytes; one unread byte makes the whole setting count as unread.
bool ReportRecord::SettingRead(const rqlink::ConfigSetting& setting) const {
    for (const uint8_t a : rqlink::SettingAddresses(setting))
        if (!Bytes.at(a).Ok) return false;
    return true;
}

bool ReportRecord::AnyReadFailed() const {
    if (!IdentityRead.Ok || !DinRead.Ok || !StatusRead.Ok) return true;
    for (const uint8_t a : rqlink::AllSettingAddresses())
        if (!Bytes.at(a).Ok) return true;
    for (const AnalogInput& input : Ain)
        if (input.Active && (!input.Current.Ok || input.FailedSamples != 0)) return true;
    return false;
}

ReportRecord Gather(ctl::ModuleLink& link, const ReportRequest& request,
                    const GatherProgress& progress) {
    // An empty callback means carry on. It is tested first because calling an empty std::function
    // throws.
    const auto told = [&](const std::string& what, double done, double total) {
        return !progress || progress(what, done, total);
    };
    ReportRecord record;
    record.Request = request;
    record.Date = platform::ReadableTimeNow();
    record.ProgramVersion = platform::kVersion;
    record.Link = ctl::LinkDescription(link.Data());
    record.Address = link.Data().ModuleAddress;
    record.Baud = link.Data().BaudRate;

    if (!told(kIdentity, 0, 1)) return Stopped(record);
    const uint8_t identity = link.ReadIdentity(record.Address, record.Identity);
    record.IdentityRead = identity == kResultOk ? Done() : FailedWith(link, identity);

    // Every byte on its own: one that fails is marked and the next is still read.
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        if (!told(kConfiguration, static_cast<double>(k), static_cast<double>(addresses.size())))
            return Stopped(record);
        const uint8_t a = addresses[k];
        uint8_t value = 0;
        const uint8_t result = link.ReadConfigByte(a, value);
        if (result == kResultOk) {
            record.Image[a] = value;
            record.Bytes[a] = Done();
        } else {
            record.Bytes[a] = FailedWith(link, result);
        }
    }

    // The inputs measured; all six when their number could not be read.
    const bool countRead = record.Bytes[kAinCountAddress].Ok;
    // A count of 4 makes inputs 0 to 3 active, 0 leaves none to sample, and one above the number
    // of inputs simply makes them all active.
    const int count = countRead ? record.Image[kAinCountAddress] : rqlink::kAinInputCount;
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        AnalogInput& input = record.Ain[static_cast<std::size_t>(i)];
        const uint8_t a = static_cast<uint8_t>(kAinConfigAddress + i);
        input.Active = i < count;
        input.ConfigRead = record.Bytes[a].Ok;
        // Copied even when the byte was not read, so ConfigRead must be checked before Config is
        // used.
        input.Config = record.Image[a];
        input.Unit = input.ConfigRead ? rqlink::AinUnitText(input.Config) : "";
    }

    // The trend: passes as fast as the link answers, for the span asked.
    const double span = request.TrendSeconds;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    bool first = true;
    // The first pass runs at time 0 whatever the span, so a span of zero still yields one reading.
    // With a span of 10 s and passes of 3 s, passes start at 0, 3, 6 and 9; the check at 12 ends
    // the loop.
    for (double now = 0;; now = elapsed()) {
        if (!first && now >= span) break;
        if (!first && !told(kTrend, now, span)) return Stopped(record);
        SamplePass(link, record, now, first);
        ++record.TrendPasses;
        first = false;
        if (span <= 0) break;
    }
    // The time really taken, including a last pass that ran beyond the requested span: about 12 s
    // in the example above.
    record.TrendSpan = span > 0 ? elapsed() : 0;
    for (AnalogInput& input : record.Ain) input.Stats = StatisticsOf(input.Samples);

    if (!told(kSignals, 0, 1)) return Stopped(record);
    const uint8_t din = ReadWord(link, record.Address, ReadChannel, kDigitalChannel, record.Din);
    record.DinRead = din == kResultOk ? Done() : FailedWith(link, din);
    const uint8_t status = ReadWord(link, record.Address, ReadStatus, 0, record.Status);
    record.StatusRead = status == kResultOk ? Done() : FailedWith(link, status);
    record.HasLinkStats = link.Stats(record.LinkStats);
    return record;
}

}  // namespace report
