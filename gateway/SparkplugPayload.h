#pragma once
// What serve --mqtt publishes of a module, as Sparkplug B metrics: one fixed table of metrics
// (the same for every module), their values from the poll thread's latest snapshot, what of
// them a DDATA carries (an analog value moved past the deadband, any other value changed, a
// quality changed), and the protobuf payloads of births, data, deaths and commands. Without
// MQTT: the client is gateway/MqttPublisher.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gateway/ModbusMap.h"

namespace ctl::sparkplug {

// Sparkplug's data type codes of the types the gateway publishes.
enum class DataType : uint32_t {
    Int32 = 3,
    Int64 = 4,
    UInt8 = 5,
    UInt32 = 7,
    UInt64 = 8,
    Float = 9,
    Double = 10,
    Boolean = 11,
    String = 12,
};

// The "Quality" property of a value that can be stale, with the codes a SCADA knows from OPC:
// good, uncertain (last usable value: stale), uncertain (beyond its engineering range), bad
// (never read). A value that is not good is also published is_null, never as a number.
constexpr int32_t kQualityGood = 192;
constexpr int32_t kQualityStale = 68;
constexpr int32_t kQualityOutOfRange = 84;
constexpr int32_t kQualityBad = 0;

// The metrics of a module, in the order of its DBIRTH.
constexpr int kMetricAin = 0;                         // Inputs/AIN0-5
constexpr int kMetricDin = kMetricAin + 6;            // Inputs/DIN0-31
constexpr int kMetricDout = kMetricDin + 32;          // Outputs/DOUT0-31 (written by DCMD)
constexpr int kMetricDoutWord = kMetricDout + 32;     // Outputs/Word (written by DCMD)
constexpr int kMetricStatus = kMetricDoutWord + 1;    // Status/Register
constexpr int kMetricStatusBits = kMetricStatus + 1;  // Status/FN ... one for each named bit
constexpr int kNamedStatusBits = 5;
constexpr int kMetricName = kMetricStatusBits + kNamedStatusBits;  // Properties/Name
constexpr int kMetricVersion = kMetricName + 1;                    // Properties/Version
constexpr int kMetricAddress = kMetricVersion + 1;                 // Properties/Address
constexpr int kMetricBaud = kMetricAddress + 1;                    // Properties/Baud
constexpr int kMetricFailedPolls = kMetricBaud + 1;                // Link/Failed Polls
constexpr int kMetricIdentityChanges = kMetricFailedPolls + 1;     // Link/Identity Changes
constexpr int kDeviceMetrics = kMetricIdentityChanges + 1;

struct MetricInfo {
    std::string Name;
    DataType Type;
};
// The table: the name and type of each metric of a module.
const std::array<MetricInfo, kDeviceMetrics>& DeviceMetricTable();
// The index of the metric named `name`; none for a name not in the table.
std::optional<int> DeviceMetricIndex(const std::string& name);

// One metric's value as last taken from the module.
struct MetricValue {
    bool Null = false;               // no value to trust: unread, stale, or outputs unknown
    double Number = 0;               // Float, the integers, Boolean 0 or 1
    std::string Text;                // String
    std::optional<int32_t> Quality;  // on the values that can go stale
    uint64_t TimestampMs = 0;        // when the module's reply came (ms since 1970 UTC)
    bool operator==(const MetricValue& o) const {
        return Null == o.Null && Number == o.Number && Text == o.Text && Quality == o.Quality;
    }
};

// An analog input's unit and range, the properties of its metric in the DBIRTH; a new one
// needs a new DBIRTH.
struct Engineering {
    std::string Unit;  // "V", "mA", "%"
    std::optional<double> Low;
    std::optional<double> High;
    bool operator==(const Engineering& o) const {
        return Unit == o.Unit && Low == o.Low && High == o.High;
    }
    bool operator!=(const Engineering& o) const { return !(*this == o); }
};

// A module's metrics as published.
struct DeviceImage {
    std::array<MetricValue, kDeviceMetrics> Values;
    std::array<Engineering, kMapAnalogInputs> Ranges;
};

// When each of the polled values (AIN0-5, DIN, status) came, and when the outputs were last
// written (ms since 1970 UTC; 0: not yet).
struct ReplyTimes {
    std::array<uint64_t, kMapAnalogInputs + 2> Polled{};
    uint64_t Outputs = 0;
};

// The image of `snapshot`: values not Good are null with their quality.
DeviceImage ImageOf(const ModuleSnapshot& snapshot, const ReplyTimes& times, uint64_t nowMs);

// What a DDATA carries from `now` against `published`: an analog value that moved by more
// than `deadbandPercent` of its range, any other value that changed, any change of quality or
// of null. `published` takes what is returned, and only that, so that a slow drift is sent
// once it has added up past the deadband.
std::vector<int> Changes(DeviceImage& published, const DeviceImage& now, double deadbandPercent);

// Whether `now` needs a new DBIRTH rather than a DDATA: a unit or range changed.
bool NeedsRebirth(const DeviceImage& published, const DeviceImage& now);

// The payloads. A birth carries every metric with its properties; DDATA the metrics
// `indices` of `image`. NDEATH has no seq.
std::string NodeBirth(uint64_t bdSeq, uint64_t seq, uint64_t nowMs, const std::string& software);
std::string NodeDeath(uint64_t bdSeq, uint64_t nowMs);
// `writable`: the outputs' metrics say that a host may write them.
std::string DeviceBirth(const DeviceImage& image, uint64_t seq, uint64_t nowMs, bool writable);
std::string DeviceData(const DeviceImage& image, const std::vector<int>& indices, uint64_t seq,
                       uint64_t nowMs);
std::string DeviceDeath(uint64_t seq, uint64_t nowMs);

// One metric of an NCMD or DCMD, as a host sent it.
struct CommandMetric {
    std::string Name;
    std::optional<uint64_t> Integer;  // an integer or boolean value
    bool Boolean = false;             // the value was a boolean
};
// The metrics of a command's payload; false when it is no Sparkplug B payload.
bool DecodeCommand(const std::string& payload, std::vector<CommandMetric>& metrics);

// The outputs a DCMD sets: which of the 32 and to what, from Outputs/DOUTn (booleans) and
// Outputs/Word. False with the cause in `error` for a metric the gateway does not write or a
// value of the wrong type; nothing is then written.
struct OutputCommand {
    uint32_t Mask = 0;
    uint32_t Values = 0;
};
bool OutputsOf(const std::vector<CommandMetric>& metrics, OutputCommand& command,
               std::string& error);

uint64_t MillisecondsOf(std::chrono::system_clock::time_point at);

}  // namespace ctl::sparkplug
