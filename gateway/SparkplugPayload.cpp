/*
 * Turns a module's snapshot into a table of metric values, finds which of them are worth sending,
 * and encodes them as protobuf payloads; in the other direction it decodes a host's command into a
 * mask and values for the outputs. One metric index ties it together: the same number selects a
 * row of the static table, a value in an image and an entry in the list of changes. On the way
 * out, ImageOf builds an image, NeedsRebirth and Changes compare it with the published one, and
 * DeviceBirth or DeviceData encodes the result. On the way in, DecodeCommand's list goes to
 * OutputsOf, which looks names up in the same table.
 */
#include "gateway/SparkplugPayload.h"

#include <sparkplug_b.pb.h>

#include <cmath>
#include <map>

#include "link/AnalogValue.h"
#include "link/StatusRegister.h"
#include "service/MessageText.h"

namespace ctl::sparkplug {

namespace {

namespace pb = rq270::sparkplug;

// Rows are placed by the kMetric offsets, so kMapAnalogInputs has to be the 6 and kMapSignals the
// 32 those offsets assume, or groups would overlap or leave gaps. DIN3, for example, lands at 6 +
// 3 = 9 and DOUT0 at 38.
std::array<MetricInfo, kDeviceMetrics> BuildTable() {
    std::array<MetricInfo, kDeviceMetrics> table;
    for (int i = 0; i < kMapAnalogInputs; ++i)
        table[kMetricAin + i] = {"Inputs/AIN" + std::to_string(i), DataType::Float};
    for (int n = 0; n < kMapSignals; ++n) {
        table[kMetricDin + n] = {"Inputs/DIN" + std::to_string(n), DataType::Boolean};
        table[kMetricDout + n] = {"Outputs/DOUT" + std::to_string(n), DataType::Boolean};
    }
    table[kMetricDoutWord] = {"Outputs/Word", DataType::UInt32};
    table[kMetricStatus] = {"Status/Register", DataType::UInt32};
    // Counts only the named bits, so their rows are packed: the second named bit takes
    // kMetricStatusBits + 1 wherever it sits in the register. Exactly kNamedStatusBits bits must
    // be named to fill the group.
    int named = 0;
    for (int bit = 0; bit < kMapSignals; ++bit)
        if (rqlink::StatusBitNamed(bit))
            table[kMetricStatusBits + named++] = {
                "Status/" + std::string(rqlink::StatusBitName(bit)), DataType::Boolean};
    table[kMetricName] = {"Properties/Name", DataType::String};
    table[kMetricVersion] = {"Properties/Version", DataType::String};
    table[kMetricAddress] = {"Properties/Address", DataType::UInt8};
    table[kMetricBaud] = {"Properties/Baud", DataType::UInt32};
    table[kMetricFailedPolls] = {"Link/Failed Polls", DataType::UInt32};
    table[kMetricIdentityChanges] = {"Link/Identity Changes", DataType::UInt32};
    return table;
}

// The named bits of the status register, in bit order.
std::array<int, kNamedStatusBits> NamedBits() {
    // Walks the bits in the same order as BuildTable, so entry n is the bit position behind row
    // kMetricStatusBits + n. Changing one order without the other would publish bits under the
    // wrong names.
    std::array<int, kNamedStatusBits> bits{};
    int named = 0;
    for (int bit = 0; bit < kMapSignals && named < kNamedStatusBits; ++bit)
        if (rqlink::StatusBitNamed(bit)) bits[named++] = bit;
    return bits;
}

// There is no default case, so a compiler can warn when a new quality is not handled; NotRead and
// a value outside the enum both end as bad.
int32_t QualityCode(ValueQuality quality) {
    switch (quality) {
        case ValueQuality::Good:
            return kQualityGood;
        case ValueQuality::Stale:
            return kQualityStale;
        case ValueQuality::OutOfRange:
            return kQualityOutOfRange;
        case ValueQuality::NotRead:
            break;
    }
    return kQualityBad;
}

// Drops spaces and NULs from the end only, so a padded "AB \0\0" becomes "AB"; what stands before
// them is left to Printable.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return Printable(text);
}

// Keys and values are parallel lists, matched by position, so both grow together here. The new
// value has only its type: the caller must set its content, at values_size() - 1, before adding
// another property.
void AddProperty(pb::Payload_PropertySet& set, const std::string& key, DataType type) {
    set.add_keys(key);
    set.add_values()->set_type(static_cast<uint32_t>(type));
}

// Encodes one metric: name, time and type, then properties, then the value. `index` must be the
// row that `v` was taken from, since the type in the table decides which value field is set.
void FillMetric(pb::Payload_Metric& m, int index, const MetricValue& v, bool birth,
                const DeviceImage& image, bool writable) {
    const MetricInfo& info = DeviceMetricTable()[index];
    m.set_name(info.Name);
    m.set_timestamp(v.TimestampMs);
    m.set_datatype(static_cast<uint32_t>(info.Type));
    pb::Payload_PropertySet* properties = nullptr;
    // Creates the property set on first use, so a metric with nothing to say, such as an output in
    // a DDATA, carries no empty set.
    const auto props = [&]() -> pb::Payload_PropertySet& {
        if (properties == nullptr) properties = m.mutable_properties();
        return *properties;
    };
    if (v.Quality) {
        AddProperty(props(), "Quality", DataType::Int32);
        props()
            .mutable_values(props().values_size() - 1)
            ->set_int_value(static_cast<uint32_t>(*v.Quality));
    }
    // The index test also guards the access to Ranges, which has entries for the analog inputs
    // only. These properties go out in births alone, which is why a changed range calls for
    // NeedsRebirth.
    if (birth && index >= kMetricAin && index < kMetricAin + kMapAnalogInputs) {
        const Engineering& e = image.Ranges[index - kMetricAin];
        AddProperty(props(), "engUnit", DataType::String);
        props().mutable_values(props().values_size() - 1)->set_string_value(e.Unit);
        // The ends are sent as a pair or not at all; the unit is sent either way.
        if (e.Low && e.High) {
            AddProperty(props(), "engLow", DataType::Double);
            props().mutable_values(props().values_size() - 1)->set_double_value(*e.Low);
            AddProperty(props(), "engHigh", DataType::Double);
            props().mutable_values(props().values_size() - 1)->set_double_value(*e.High);
        }
    }
    // One comparison covers the bits and the word because the word's row directly follows the last
    // bit: 38 to 69, then 70.
    if (birth && writable && index >= kMetricDout && index <= kMetricDoutWord) {
        // What a host may write to.
        AddProperty(props(), "writable", DataType::Boolean);
        props().mutable_values(props().values_size() - 1)->set_boolean_value(true);
    }
    // Comes after the properties so that a null metric still tells its quality, and before the
    // switch so that no value field is set beside is_null.
    if (v.Null) {
        m.set_is_null(true);
        return;
    }
    switch (info.Type) {
        case DataType::Float:
            m.set_float_value(static_cast<float>(v.Number));
            break;
        case DataType::Double:
            m.set_double_value(v.Number);
            break;
        case DataType::Boolean:
            m.set_boolean_value(v.Number != 0);
            break;
        case DataType::String:
            m.set_string_value(v.Text);
            break;
        case DataType::Int32:
            // Goes through int32_t first because converting a negative double straight to unsigned
            // is undefined; this way -1 becomes 0xFFFFFFFF.
            m.set_int_value(static_cast<uint32_t>(static_cast<int32_t>(v.Number)));
            break;
        case DataType::UInt8:
        case DataType::UInt32:
            // A double holds every 32-bit integer exactly, so nothing is lost by keeping these in
            // Number.
            m.set_int_value(static_cast<uint32_t>(v.Number));
            break;
        case DataType::Int64:
        case DataType::UInt64:
            m.set_long_value(static_cast<uint64_t>(v.Number));
            break;
    }
}

std::string Serialized(const pb::Payload& payload) {
    std::string bytes;
    payload.SerializeToString(&bytes);
    return bytes;
}

}  // namespace

// Built on the first call, which the language makes safe between threads; the reference stays
// valid until the program exits.
const std::array<MetricInfo, kDeviceMetrics>& DeviceMetricTable() {
    static const std::array<MetricInfo, kDeviceMetrics> table = BuildTable();
    return table;
}

std::optional<int> DeviceMetricIndex(const std::string& name) {
    // Names must be unique in the table, as a repeated one would keep only its last index. The
    // match is exact, including case: "Outputs/DOUT3" gives 41.
    static const std::map<std::string, int> byName = [] {
        std::map<std::string, int> names;
        for (int i = 0; i < kDeviceMetrics; ++i) names[DeviceMetricTable()[i].Name] = i;
        return names;
    }();
    const auto at = byName.find(name);
    if (at == byName.end()) return std::nullopt;
    return at->second;
}

// Fractions of a millisecond are cut off, not rounded. The time must not lie before 1970, or the
// unsigned result would wrap.
uint64_t MillisecondsOf(std::chrono::system_clock::time_point at) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

DeviceImage ImageOf(const ModuleSnapshot& s, const ReplyTimes& times, uint64_t nowMs) {
    static const std::array<int, kNamedStatusBits> named = NamedBits();
    DeviceImage image;
    auto& v = image.Values;
    // Slots 0 to 5 are the analog inputs, 6 the digital inputs and 7 the status register. A slot
    // still 0 has had no reply, and the current time stands in for it.
    const auto polled = [&](int k) { return times.Polled[k] != 0 ? times.Polled[k] : nowMs; };
    for (int i = 0; i < kMapAnalogInputs; ++i) {
        MetricValue& m = v[kMetricAin + i];
        m.Quality = QualityCode(s.AinQuality[i]);
        // Beyond its range the number is still the module's reading, flagged by its quality.
        m.Null =
            s.AinQuality[i] != ValueQuality::Good && s.AinQuality[i] != ValueQuality::OutOfRange;
        // A null value holds 0 rather than the last reading, so an old number cannot be taken for
        // a current one.
        m.Number = m.Null ? 0 : s.Ain[i];
        m.TimestampMs = polled(i);
        Engineering& e = image.Ranges[i];
        e.Unit = rqlink::AinUnitText(s.Config[i]);
        rqlink::AinSpan span;
        // Without a span both ends stay empty: the birth then leaves out engLow and engHigh, and
        // Changes applies no deadband.
        if (rqlink::AinSpanOf(s.Config[i], span)) {
            e.Low = span.Low;
            e.High = span.High;
        }
    }
    // Spreads a word over consecutive metrics, lowest bit first, all with the word's quality and
    // time. Bits 0x5 set the metrics at first + 0 and first + 2 to 1.
    const auto word = [&](int first, int count, uint32_t bits, ValueQuality quality, uint64_t at) {
        for (int n = 0; n < count; ++n) {
            MetricValue& m = v[first + n];
            m.Quality = QualityCode(quality);
            m.Null = quality != ValueQuality::Good;
            m.Number = m.Null ? 0 : (bits >> n) & 1;
            m.TimestampMs = at;
        }
    };
    word(kMetricDin, kMapSignals, s.Din, s.DinQuality, polled(kMapAnalogInputs));
    const uint64_t statusAt = polled(kMapAnalogInputs + 1);
    v[kMetricStatus].Quality = QualityCode(s.StatusQuality);
    v[kMetricStatus].Null = s.StatusQuality != ValueQuality::Good;
    v[kMetricStatus].Number = v[kMetricStatus].Null ? 0 : s.Status;
    v[kMetricStatus].TimestampMs = statusAt;
    // The bits come from the same register read, so they take its quality, null flag and time and
    // cannot disagree with it.
    for (int n = 0; n < kNamedStatusBits; ++n) {
        MetricValue& m = v[kMetricStatusBits + n];
        m.Quality = v[kMetricStatus].Quality;
        m.Null = v[kMetricStatus].Null;
        m.Number = m.Null ? 0 : (s.Status >> named[n]) & 1;
        m.TimestampMs = statusAt;
    }
    // The outputs are the gateway's own word: known or not, never stale.
    const uint64_t outputsAt = times.Outputs != 0 ? times.Outputs : nowMs;
    // Quality stays unset here, so the outputs are published without that property; unknown
    // outputs show only as null.
    for (int n = 0; n < kMapSignals; ++n) {
        MetricValue& m = v[kMetricDout + n];
        m.Null = !s.OutputsKnown;
        m.Number = m.Null ? 0 : (s.Dout >> n) & 1;
        m.TimestampMs = outputsAt;
    }
    // Bits and word come from the same Dout, so one switched output makes Changes report two
    // metrics, its bit and the word.
    v[kMetricDoutWord].Null = !s.OutputsKnown;
    v[kMetricDoutWord].Number = s.OutputsKnown ? s.Dout : 0;
    v[kMetricDoutWord].TimestampMs = outputsAt;
    v[kMetricName].Text = Trimmed(s.Name);
    // Null is judged on the text before trimming, so it means that nothing was read, not that only
    // padding was.
    v[kMetricName].Null = s.Name.empty();
    v[kMetricVersion].Text = Trimmed(s.Version);
    v[kMetricVersion].Null = s.Version.empty();
    v[kMetricAddress].Number = s.Address;
    v[kMetricBaud].Number = s.Baud;
    v[kMetricFailedPolls].Number = s.FailedPolls;
    v[kMetricIdentityChanges].Number = s.IdentityChanges;
    // These have no reply time of their own. Changes ignores timestamps, so the new time at each
    // image does not cause a DDATA by itself.
    for (const int k : {kMetricName, kMetricVersion, kMetricAddress, kMetricBaud,
                        kMetricFailedPolls, kMetricIdentityChanges})
        v[k].TimestampMs = nowMs;
    return image;
}

// Updates `published` as it goes, so the caller must send the metrics returned: a change dropped
// after this call is not reported again. Ranges are not copied; a difference there is for
// NeedsRebirth to find.
std::vector<int> Changes(DeviceImage& published, const DeviceImage& now, double deadbandPercent) {
    std::vector<int> changed;
    for (int k = 0; k < kDeviceMetrics; ++k) {
        MetricValue& was = published.Values[k];
        const MetricValue& is = now.Values[k];
        bool send = false;
        // These differences skip the deadband: an input that goes from Good to OutOfRange is sent
        // even if its number barely moved.
        if (was.Null != is.Null || was.Quality != is.Quality || was.Text != is.Text) {
            send = true;
        } else if (!is.Null && was.Number != is.Number) {
            send = true;
            const int input = k - kMetricAin;
            if (input >= 0 && input < kMapAnalogInputs) {
                const Engineering& e = now.Ranges[input];
                // A range without ends (a range code the module does not know) has no band.
                if (e.Low && e.High) {
                    // With a range of -10 to 10 and a deadband of 0.5, the band is 20 * 0.5 / 100
                    // = 0.1: after 5.00 was sent, 5.08 is held back and 5.11 goes out. The
                    // comparison is strict, so a deadband of 0 sends every changed number.
                    const double band = (*e.High - *e.Low) * deadbandPercent / 100.0;
                    send = std::fabs(is.Number - was.Number) > band;
                }
            }
        }
        if (!send) continue;
        was = is;
        changed.push_back(k);
    }
    return changed;
}

// A DDATA carries no unit or range, so without a new birth a host would go on reading the numbers
// against the old ones.
bool NeedsRebirth(const DeviceImage& published, const DeviceImage& now) {
    return published.Ranges != now.Ranges;
}

// `bdSeq` must be the number given to the NodeDeath of the same MQTT session, as hosts use it to
// match a death to its birth.
std::string NodeBirth(uint64_t bdSeq, uint64_t seq, uint64_t nowMs, const std::string& software) {
    pb::Payload payload;
    payload.set_timestamp(nowMs);
    payload.set_seq(seq);
    pb::Payload_Metric* m = payload.add_metrics();
    m->set_name("bdSeq");
    m->set_timestamp(nowMs);
    m->set_datatype(static_cast<uint32_t>(DataType::Int64));
    m->set_long_value(bdSeq);
    m = payload.add_metrics();
    m->set_name("Node Control/Rebirth");
    m->set_timestamp(nowMs);
    m->set_datatype(static_cast<uint32_t>(DataType::Boolean));
    // False means that no rebirth is requested; a host asks for one by writing true to this metric
    // in an NCMD.
    m->set_boolean_value(false);
    m = payload.add_metrics();
    m->set_name("Properties/Software");
    m->set_timestamp(nowMs);
    m->set_datatype(static_cast<uint32_t>(DataType::String));
    m->set_string_value(software);
    return Serialized(payload);
}

// When this is registered as the MQTT will, it is built before the connection exists, so its time
// is that of building and not of the loss.
std::string NodeDeath(uint64_t bdSeq, uint64_t nowMs) {
    pb::Payload payload;
    payload.set_timestamp(nowMs);
    pb::Payload_Metric* m = payload.add_metrics();
    m->set_name("bdSeq");
    m->set_timestamp(nowMs);
    m->set_datatype(static_cast<uint32_t>(DataType::Int64));
    m->set_long_value(bdSeq);
    return Serialized(payload);
}

// Null metrics are included too, so that a host learns every name and type even before the first
// good reading.
std::string DeviceBirth(const DeviceImage& image, uint64_t seq, uint64_t nowMs, bool writable) {
    pb::Payload payload;
    payload.set_timestamp(nowMs);
    payload.set_seq(seq);
    for (int k = 0; k < kDeviceMetrics; ++k)
        FillMetric(*payload.add_metrics(), k, image.Values[k], true, image, writable);
    return Serialized(payload);
}

// `indices` must be valid rows, as Changes returns them. Passing false for birth limits the
// properties to the quality, so the last argument has no effect here.
std::string DeviceData(const DeviceImage& image, const std::vector<int>& indices, uint64_t seq,
                       uint64_t nowMs) {
    pb::Payload payload;
    payload.set_timestamp(nowMs);
    payload.set_seq(seq);
    for (const int k : indices)
        FillMetric(*payload.add_metrics(), k, image.Values[k], false, image, false);
    return Serialized(payload);
}

std::string DeviceDeath(uint64_t seq, uint64_t nowMs) {
    pb::Payload payload;
    payload.set_timestamp(nowMs);
    payload.set_seq(seq);
    return Serialized(payload);
}

// On a failed parse `metrics` keeps its former content, since it is cleared only afterwards. A
// payload that parses but holds no metric returns true with an empty list, which OutputsOf then
// refuses.
bool DecodeCommand(const std::string& bytes, std::vector<CommandMetric>& metrics) {
    pb::Payload payload;
    if (!payload.ParseFromString(bytes)) return false;
    metrics.clear();
    for (const pb::Payload_Metric& m : payload.metrics()) {
        CommandMetric c;
        c.Name = m.name();
        switch (m.value_case()) {
            case pb::Payload_Metric::kBooleanValue:
                c.Integer = m.boolean_value() ? 1 : 0;
                c.Boolean = true;
                break;
            case pb::Payload_Metric::kIntValue:
                // The field is unsigned, so a host's signed -1 arrives as 4294967295.
                c.Integer = m.int_value();
                break;
            case pb::Payload_Metric::kLongValue:
                c.Integer = m.long_value();
                break;
            // Any other type, or no value at all, leaves Integer empty; the name is still kept so
            // that OutputsOf can report it.
            default:
                break;
        }
        metrics.push_back(std::move(c));
    }
    return true;
}

// Checks every metric in a first pass and applies the bits in a second. After a failure `command`
// may already hold the word's mask and values, so use it only when this returns true.
bool OutputsOf(const std::vector<CommandMetric>& metrics, OutputCommand& command,
               std::string& error) {
    command = {};
    if (metrics.empty()) {
        error = Tr("it names no metric");
        return false;
    }
    for (const CommandMetric& m : metrics) {
        const std::optional<int> index = DeviceMetricIndex(m.Name);
        const bool bit = index && *index >= kMetricDout && *index < kMetricDout + kMapSignals;
        const bool word = index && *index == kMetricDoutWord;
        if (!bit && !word) {
            error = Format(Tr("%s is not an output"), {Printable(m.Name)});
            return false;
        }
        // The test for an empty Integer comes first, as the range check reads it. A boolean is
        // refused for the word and a number for a bit, even 0 or 1.
        if (!m.Integer || (bit && !m.Boolean) ||
            (word && (m.Boolean || *m.Integer > 0xFFFFFFFFu))) {
            error = Format(
                bit ? Tr("%s needs a boolean value") : Tr("%s needs an unsigned 32-bit value"),
                {m.Name});
            return false;
        }
        if (word) {
            command.Mask = 0xFFFFFFFFu;
            command.Values = static_cast<uint32_t>(*m.Integer);
        }
    }
    // The bits after the word, so that a command of both sets the word and then its bits.
    for (const CommandMetric& m : metrics) {
        const int index = *DeviceMetricIndex(m.Name);
        if (index == kMetricDoutWord) continue;
        // For DOUT3 the index 41 less 38 gives 3, so the bit is 0x8.
        const uint32_t bit = 1u << (index - kMetricDout);
        command.Mask |= bit;
        // Clearing matters when the word, or an earlier metric of the same name, has set the bit:
        // Word = 0x0F with DOUT0 = false gives Values 0x0E under a full mask. DOUT0 = true alone
        // gives mask 1 and value 1, leaving the other outputs out of the command.
        command.Values = *m.Integer != 0 ? command.Values | bit : command.Values & ~bit;
    }
    return true;
}

}  // namespace ctl::sparkplug
