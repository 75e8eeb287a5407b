#pragma once
// The gateway's Modbus register map, in one table: what a SCADA finds at each address and
// where it comes from in the latest poll of the module. Qt-free and without libmodbus, so the
// server, its tests and the documentation all read the same rows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

constexpr int kMapAnalogInputs = 6;
constexpr int kMapSignals = 32;

constexpr uint32_t kAgeUnknown = 0xFFFFFFFF;

// How far a value may be trusted, as its quality register says: read and recent (Good), read
// longer ago than the gateway's limit (Stale), not read since the gateway started or since
// the input's configuration changed (NotRead), read and recent but outside the input's nominal
// range (OutOfRange: served, with its float NaN).
enum class ValueQuality : uint16_t { Good = 0, Stale = 1, NotRead = 2, OutOfRange = 3 };

// The latest values the poll thread has of the module, with their quality as of the moment
// the snapshot was taken.
struct ModuleSnapshot {
    std::array<float, kMapAnalogInputs> Ain{};                   // in the input's unit
    std::array<std::array<uint8_t, 4>, kMapAnalogInputs> Raw{};  // ReadChannel's B1-B4
    std::array<uint8_t, kMapAnalogInputs> Config{};              // configuration bytes 0-5
    uint32_t Din = 0;
    uint32_t Status = 0;
    uint32_t Dout = 0;    // the word the gateway last wrote or kept; 0 unless OutputsKnown
    std::string Name;     // eight characters
    std::string Version;  // four characters
    uint8_t Address = 0;
    uint32_t Baud = 0;
    uint32_t FailedPolls = 0;
    std::array<ValueQuality, kMapAnalogInputs> AinQuality{
        ValueQuality::NotRead, ValueQuality::NotRead, ValueQuality::NotRead,
        ValueQuality::NotRead, ValueQuality::NotRead, ValueQuality::NotRead};
    ValueQuality DinQuality = ValueQuality::NotRead;     // Good, Stale or NotRead
    ValueQuality StatusQuality = ValueQuality::NotRead;  // Good, Stale or NotRead
    // Since the module's reply with the oldest value; kAgeUnknown before the first whole poll.
    uint32_t AgeMs = kAgeUnknown;
    // Dout is the module's output word: the gateway wrote it, or kept it from its state file
    // for this module. Otherwise only a write of all 32 outputs may set them.
    bool OutputsKnown = false;
    uint32_t IdentityChanges = 0;  // another identity read at the address since start
};
static_assert(kMapAnalogInputs == 6, "AinQuality starts with one NotRead an input");

// What a Modbus table is.
enum class MapTable { InputRegister, DiscreteInput, Coil };

// One row of the map: `Count` addresses from `First` of `Table`.
struct MapRow {
    MapTable Table;
    uint16_t First;
    uint16_t Count;
    const char* What;  // for the documentation
};

// The rows in address order, per table.
const std::vector<MapRow>& RegisterMap();

// Addresses a test or a tool needs by name.
constexpr uint16_t kRegAinFloat = 0;          // 2 per input, IEEE 754 single, high word first
constexpr uint16_t kRegAinRaw = 12;           // 2 per input: B1B2, B3B4 of the reply
constexpr uint16_t kRegRange = 24;            // 1 per input: range code (configuration bits 0-3)
constexpr uint16_t kRegUnit = 30;             // 1 per input: 0 V, 1 mA, 2 %
constexpr uint16_t kRegStatus = 36;           // 2: high word, low word
constexpr uint16_t kRegDin = 38;              // 2
constexpr uint16_t kRegDout = 40;             // 2
constexpr uint16_t kRegName = 42;             // 4: two characters each, first in the high byte
constexpr uint16_t kRegVersion = 46;          // 2
constexpr uint16_t kRegAddress = 48;          // 1
constexpr uint16_t kRegBaud = 49;             // 2
constexpr uint16_t kRegAgeMs = 51;            // 2, saturating; 0xFFFFFFFF before the first poll
constexpr uint16_t kRegFailedPolls = 53;      // 2
constexpr uint16_t kRegQuality = 55;          // 1 per input: its ValueQuality code
constexpr uint16_t kRegIdentityChanges = 61;  // 2
constexpr uint16_t kInputRegisterCount = 63;
constexpr uint16_t kBitDin = 0;      // discrete inputs 0-31: DIN0-31
constexpr uint16_t kBitStatus = 32;  // discrete inputs 32-63: status bits 0-31
constexpr uint16_t kDiscreteInputCount = 64;
constexpr uint16_t kCoilCount = 32;  // coils 0-31: DOUT0-31

// The unit code of an input's configuration byte: 0 V, 1 mA, 2 %.
uint16_t UnitCode(uint8_t config);

// Whether `value`, in the unit of the input's configuration byte `config`, lies outside the
// input's nominal range (its ends included in it); never for a range code without a range.
bool OutsideRange(uint8_t config, float value);

// Fills the tables from `snapshot`. An input's float is NaN (0x7FC00000) unless its quality
// is Good; its raw registers keep the reply's bytes.
void FillInputRegisters(const ModuleSnapshot& snapshot,
                        std::array<uint16_t, kInputRegisterCount>& registers);
void FillDiscreteInputs(const ModuleSnapshot& snapshot,
                        std::array<uint8_t, kDiscreteInputCount>& bits);
void FillCoils(const ModuleSnapshot& snapshot, std::array<uint8_t, kCoilCount>& bits);

// The exception a read of `count` addresses from `first` of `table` gets from what
// `snapshot` holds: 0 when it may be answered, 0x0B (the gateway's target did not answer)
// when it touches a value that is not served as data: an input's float or raw registers, the
// status or DIN registers or bits, while their quality is Stale or NotRead; the coils while
// the outputs are not known. Identity, address, speed, age, counters, ranges, units,
// qualities and the outputs' registers (0 while unknown) are always served, so that a read
// of all the input registers is answered whenever the values are. The range itself is the
// protocol's checks' (ModbusChecks); addresses beyond the map are left to them.
uint8_t ReadException(MapTable table, uint16_t first, uint16_t count,
                      const ModuleSnapshot& snapshot);

// The map as text lines for the documentation: "input registers 0-11: ...".
std::string RegisterMapText();

}  // namespace ctl
