/*
 * Lays a snapshot of the module out as the Modbus tables and decides whether a read of them may be
 * answered. The Fill functions copy the snapshot's fields to fixed addresses whatever their
 * quality; only an analog input's float is replaced, by NaN, when it is not Good. ReadException
 * goes by the same addresses and refuses a range that touches a value not served now. Both need
 * the same snapshot, or the answer and the registers could disagree. The row table only describes
 * the layout: nothing ties its counts to the code that fills the registers, so both are changed
 * together.
 */
#include "gateway/ModbusMap.h"

#include <cstring>

#include "gateway/ModbusChecks.h"
#include "link/AnalogValue.h"

namespace ctl {

namespace {

// High word first: the float 1.0, 0x3F800000, becomes 0x3F80 and 0x0000.
void PutWord(uint32_t value, uint16_t* at) {
    at[0] = static_cast<uint16_t>(value >> 16);
    at[1] = static_cast<uint16_t>(value & 0xFFFF);
}

// Fills size / 2 registers, so `size` must be even. Longer text is cut and shorter text padded
// with spaces: "AB1" in four characters gives 0x4142, 0x3120.
void PutText(const std::string& text, std::size_t size, uint16_t* at) {
    for (std::size_t i = 0; i < size; i += 2) {
        // The casts to uint8_t matter where char is signed: a character above 0x7F would otherwise
        // widen to a negative number and overwrite the other half of the register.
        const auto high = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
        const auto low = static_cast<uint8_t>(i + 1 < text.size() ? text[i + 1] : ' ');
        at[i / 2] = static_cast<uint16_t>(high << 8 | low);
    }
}

// A float's NaN as many programs write it: a quiet NaN with no payload.
constexpr uint32_t kNanBits = 0x7FC00000;

// Whether the addresses [first, first + count) and [from, from + size) share one.
bool Overlaps(uint32_t first, uint32_t count, uint32_t from, uint32_t size) {
    // The ends are excluded, so a read of 10-11 does not touch a value at 12. In 32 bits the sums
    // cannot wrap: 65535 + 2 stays 65537.
    return first < from + size && from < first + count;
}

// OutOfRange counts as served because the reading is recent: the raw registers still hold it.
bool Served(ValueQuality quality) {
    return quality == ValueQuality::Good || quality == ValueQuality::OutOfRange;
}

const char* TableName(MapTable table) {
    switch (table) {
        case MapTable::InputRegister:
            return "input registers";
        case MapTable::DiscreteInput:
            return "discrete inputs";
        case MapTable::Coil:
            return "coils";
    }
    // Reached only by a value outside the enumeration; without a default, a compiler can warn when
    // a new table has no case.
    return "";
}

}  // namespace

// Built on the first call, which C++ makes safe between threads, and valid until the program ends.
// The input register rows follow each other without a gap from 0 to 62.
const std::vector<MapRow>& RegisterMap() {
    using T = MapTable;
    static const std::vector<MapRow> rows = {
        {T::InputRegister, kRegAinFloat, 12,
         "AIN0-5 in their units, 32-bit IEEE float, two registers each, high word first"},
        {T::InputRegister, kRegAinRaw, 12,
         "AIN0-5 raw readings: the reply bytes B1B2, B3B4, two registers each"},
        {T::InputRegister, kRegRange, 6, "AIN0-5 range codes (configuration bits 0-3)"},
        {T::InputRegister, kRegUnit, 6, "AIN0-5 units: 0 V, 1 mA, 2 %"},
        {T::InputRegister, kRegStatus, 2, "status register, high word first"},
        {T::InputRegister, kRegDin, 2, "digital inputs DIN31-0, high word first"},
        {T::InputRegister, kRegDout, 2,
         "digital outputs as last written or kept in the state file, high word first (0 while "
         "they are unknown)"},
        {T::InputRegister, kRegName, 4, "module name, 8 characters, the first in the high byte"},
        {T::InputRegister, kRegVersion, 2, "module version, 4 characters"},
        {T::InputRegister, kRegAddress, 1, "the module's bus address"},
        {T::InputRegister, kRegBaud, 2, "the link's speed in Bd, high word first"},
        {T::InputRegister, kRegAgeMs, 2,
         "age of the data in ms since the reply with the oldest value, high word first "
         "(0xFFFFFFFF: no whole poll yet)"},
        {T::InputRegister, kRegFailedPolls, 2, "failed polls since start, high word first"},
        {T::InputRegister, kRegQuality, 6,
         "AIN0-5 qualities: 0 good, 1 stale, 2 not read, 3 out of range (the float is NaN "
         "unless 0)"},
        {T::InputRegister, kRegIdentityChanges, 2,
         "identity changes since start (another module answered at the address), high word "
         "first"},
        {T::DiscreteInput, kBitDin, 32, "DIN0-31"},
        {T::DiscreteInput, kBitStatus, 32, "status register bits 0-31"},
        {T::Coil, 0, kCoilCount,
         "DOUT0-31 (written with --writable, or in TLS as the role allows)"},
    };
    return rows;
}

// Any text other than "%" and "mA" falls to 0, the code of volts.
uint16_t UnitCode(uint8_t config) {
    const std::string unit = rqlink::AinUnitText(config);
    return unit == "%" ? 2 : unit == "mA" ? 1 : 0;
}

// A NaN value compares false both ways and so counts as inside.
bool OutsideRange(uint8_t config, float value) {
    rqlink::AinSpan span;
    if (!rqlink::AinSpanOf(config, span)) return false;
    return value < span.Low || value > span.High;
}

// Writes all 63 registers, so the array needs no clearing first. Input 5, for example, lands in
// 10-11, 22-23, 29, 35 and 60.
void FillInputRegisters(const ModuleSnapshot& s, std::array<uint16_t, kInputRegisterCount>& r) {
    for (int i = 0; i < kMapAnalogInputs; ++i) {
        uint32_t bits = kNanBits;
        static_assert(sizeof bits == sizeof s.Ain[i], "a float is 32 bits");
        // The bits are copied, not converted: a conversion would turn 1.5 into 1. For any other
        // quality the NaN set above stays.
        if (s.AinQuality[i] == ValueQuality::Good) std::memcpy(&bits, &s.Ain[i], sizeof bits);
        PutWord(bits, &r[kRegAinFloat + 2 * i]);
        r[kRegAinRaw + 2 * i] = static_cast<uint16_t>(s.Raw[i][0] << 8 | s.Raw[i][1]);
        r[kRegAinRaw + 2 * i + 1] = static_cast<uint16_t>(s.Raw[i][2] << 8 | s.Raw[i][3]);
        r[kRegRange + i] = s.Config[i] & 0x0F;
        r[kRegUnit + i] = UnitCode(s.Config[i]);
        r[kRegQuality + i] = static_cast<uint16_t>(s.AinQuality[i]);
    }
    PutWord(s.Status, &r[kRegStatus]);
    PutWord(s.Din, &r[kRegDin]);
    PutWord(s.Dout, &r[kRegDout]);
    PutText(s.Name, 8, &r[kRegName]);
    PutText(s.Version, 4, &r[kRegVersion]);
    r[kRegAddress] = s.Address;
    PutWord(s.Baud, &r[kRegBaud]);
    PutWord(s.AgeMs, &r[kRegAgeMs]);
    PutWord(s.FailedPolls, &r[kRegFailedPolls]);
    PutWord(s.IdentityChanges, &r[kRegIdentityChanges]);
}

// One byte a bit, as AppendBitsReply takes them. Status bit n goes to 32 + n, so bit 5 is discrete
// input 37.
void FillDiscreteInputs(const ModuleSnapshot& s, std::array<uint8_t, kDiscreteInputCount>& bits) {
    for (int n = 0; n < kMapSignals; ++n) {
        bits[kBitDin + n] = (s.Din >> n) & 1;
        bits[kBitStatus + n] = (s.Status >> n) & 1;
    }
}

void FillCoils(const ModuleSnapshot& s, std::array<uint8_t, kCoilCount>& bits) {
    for (int n = 0; n < kMapSignals; ++n) bits[n] = (s.Dout >> n) & 1;
}

// With only input 5 stale, a read of 10 registers from 0 ends before its float at 10 and is
// answered; a read of 11 is refused.
uint8_t ReadException(MapTable table, uint16_t first, uint16_t count, const ModuleSnapshot& s) {
    // Which values the range touches, each with whether it is served now.
    bool refused = false;
    // The flag is only ever raised, so the order of the checks does not matter. One unserved value
    // refuses the whole read, as a Modbus reply cannot mark single registers.
    const auto touches = [&](uint32_t from, uint32_t size, bool served) {
        if (!served && Overlaps(first, count, from, size)) refused = true;
    };
    switch (table) {
        case MapTable::InputRegister:
            for (int i = 0; i < kMapAnalogInputs; ++i) {
                const bool served = Served(s.AinQuality[i]);
                touches(kRegAinFloat + 2u * i, 2, served);
                touches(kRegAinRaw + 2u * i, 2, served);
            }
            touches(kRegStatus, 2, Served(s.StatusQuality));
            touches(kRegDin, 2, Served(s.DinQuality));
            break;
        case MapTable::DiscreteInput:
            touches(kBitDin, kMapSignals, Served(s.DinQuality));
            touches(kBitStatus, kMapSignals, Served(s.StatusQuality));
            break;
        case MapTable::Coil:
            touches(0, kCoilCount, s.OutputsKnown);
            break;
    }
    return refused ? kGatewayTargetFailed : 0;
}

std::string RegisterMapText() {
    std::string text;
    for (const MapRow& row : RegisterMap()) {
        text += std::string(TableName(row.Table)) + " " + std::to_string(row.First);
        // The last address is included: 12 registers from 12 print as 12-23.
        if (row.Count > 1) text += "-" + std::to_string(row.First + row.Count - 1);
        text += ": " + std::string(row.What) + "\n";
    }
    return text;
}

}  // namespace ctl
