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

// The latest values the poll thread has of the module.
struct ModuleSnapshot {
    std::array<float, kMapAnalogInputs> Ain{};                   // in the input's unit
    std::array<std::array<uint8_t, 4>, kMapAnalogInputs> Raw{};  // ReadChannel's B1-B4
    std::array<uint8_t, kMapAnalogInputs> Config{};              // configuration bytes 0-5
    uint32_t Din = 0;
    uint32_t Status = 0;
    uint32_t Dout = 0;    // the word the gateway last wrote (0 before its first write)
    std::string Name;     // eight characters
    std::string Version;  // four characters
    uint8_t Address = 0;
    uint32_t Baud = 0;
    uint32_t FailedPolls = 0;
};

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
constexpr uint16_t kRegAinFloat = 0;      // 2 per input, IEEE 754 single, high word first
constexpr uint16_t kRegAinRaw = 12;       // 2 per input: B1B2, B3B4 of the reply
constexpr uint16_t kRegRange = 24;        // 1 per input: range code (configuration bits 0-3)
constexpr uint16_t kRegUnit = 30;         // 1 per input: 0 V, 1 mA, 2 %
constexpr uint16_t kRegStatus = 36;       // 2: high word, low word
constexpr uint16_t kRegDin = 38;          // 2
constexpr uint16_t kRegDout = 40;         // 2
constexpr uint16_t kRegName = 42;         // 4: two characters each, first in the high byte
constexpr uint16_t kRegVersion = 46;      // 2
constexpr uint16_t kRegAddress = 48;      // 1
constexpr uint16_t kRegBaud = 49;         // 2
constexpr uint16_t kRegAgeMs = 51;        // 2, saturating; 0xFFFFFFFF before the first poll
constexpr uint16_t kRegFailedPolls = 53;  // 2
constexpr uint16_t kInputRegisterCount = 55;
constexpr uint16_t kBitDin = 0;      // discrete inputs 0-31: DIN0-31
constexpr uint16_t kBitStatus = 32;  // discrete inputs 32-63: status bits 0-31
constexpr uint16_t kDiscreteInputCount = 64;
constexpr uint16_t kCoilCount = 32;  // coils 0-31: DOUT0-31
constexpr uint32_t kAgeUnknown = 0xFFFFFFFF;

// The unit code of an input's configuration byte: 0 V, 1 mA, 2 %.
uint16_t UnitCode(uint8_t config);

// Fills the tables from `snapshot`, with the data `ageMs` old.
void FillInputRegisters(const ModuleSnapshot& snapshot, uint32_t ageMs,
                        std::array<uint16_t, kInputRegisterCount>& registers);
void FillDiscreteInputs(const ModuleSnapshot& snapshot,
                        std::array<uint8_t, kDiscreteInputCount>& bits);
void FillCoils(const ModuleSnapshot& snapshot, std::array<uint8_t, kCoilCount>& bits);

// The map as text lines for the documentation: "input registers 0-11: ...".
std::string RegisterMapText();

}  // namespace ctl
