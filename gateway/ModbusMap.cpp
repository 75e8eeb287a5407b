#include "gateway/ModbusMap.h"

#include <cstring>

#include "link/AnalogValue.h"

namespace ctl {

namespace {

void PutWord(uint32_t value, uint16_t* at) {
    at[0] = static_cast<uint16_t>(value >> 16);
    at[1] = static_cast<uint16_t>(value & 0xFFFF);
}

void PutText(const std::string& text, std::size_t size, uint16_t* at) {
    for (std::size_t i = 0; i < size; i += 2) {
        const auto high = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
        const auto low = static_cast<uint8_t>(i + 1 < text.size() ? text[i + 1] : ' ');
        at[i / 2] = static_cast<uint16_t>(high << 8 | low);
    }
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
    return "";
}

}  // namespace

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
        {T::InputRegister, kRegDout, 2, "digital outputs as last written, high word first"},
        {T::InputRegister, kRegName, 4, "module name, 8 characters, the first in the high byte"},
        {T::InputRegister, kRegVersion, 2, "module version, 4 characters"},
        {T::InputRegister, kRegAddress, 1, "the module's bus address"},
        {T::InputRegister, kRegBaud, 2, "the link's speed in Bd, high word first"},
        {T::InputRegister, kRegAgeMs, 2,
         "age of the data in ms since the reply with the oldest value, high word first "
         "(0xFFFFFFFF: no whole poll yet)"},
        {T::InputRegister, kRegFailedPolls, 2, "failed polls since start, high word first"},
        {T::DiscreteInput, kBitDin, 32, "DIN0-31"},
        {T::DiscreteInput, kBitStatus, 32, "status register bits 0-31"},
        {T::Coil, 0, kCoilCount, "DOUT0-31 (written only with --writable)"},
    };
    return rows;
}

uint16_t UnitCode(uint8_t config) {
    const std::string unit = rqlink::AinUnitText(config);
    return unit == "%" ? 2 : unit == "mA" ? 1 : 0;
}

void FillInputRegisters(const ModuleSnapshot& s, uint32_t ageMs,
                        std::array<uint16_t, kInputRegisterCount>& r) {
    for (int i = 0; i < kMapAnalogInputs; ++i) {
        uint32_t bits = 0;
        static_assert(sizeof bits == sizeof s.Ain[i], "a float is 32 bits");
        std::memcpy(&bits, &s.Ain[i], sizeof bits);
        PutWord(bits, &r[kRegAinFloat + 2 * i]);
        r[kRegAinRaw + 2 * i] = static_cast<uint16_t>(s.Raw[i][0] << 8 | s.Raw[i][1]);
        r[kRegAinRaw + 2 * i + 1] = static_cast<uint16_t>(s.Raw[i][2] << 8 | s.Raw[i][3]);
        r[kRegRange + i] = s.Config[i] & 0x0F;
        r[kRegUnit + i] = UnitCode(s.Config[i]);
    }
    PutWord(s.Status, &r[kRegStatus]);
    PutWord(s.Din, &r[kRegDin]);
    PutWord(s.Dout, &r[kRegDout]);
    PutText(s.Name, 8, &r[kRegName]);
    PutText(s.Version, 4, &r[kRegVersion]);
    r[kRegAddress] = s.Address;
    PutWord(s.Baud, &r[kRegBaud]);
    PutWord(ageMs, &r[kRegAgeMs]);
    PutWord(s.FailedPolls, &r[kRegFailedPolls]);
}

void FillDiscreteInputs(const ModuleSnapshot& s, std::array<uint8_t, kDiscreteInputCount>& bits) {
    for (int n = 0; n < kMapSignals; ++n) {
        bits[kBitDin + n] = (s.Din >> n) & 1;
        bits[kBitStatus + n] = (s.Status >> n) & 1;
    }
}

void FillCoils(const ModuleSnapshot& s, std::array<uint8_t, kCoilCount>& bits) {
    for (int n = 0; n < kMapSignals; ++n) bits[n] = (s.Dout >> n) & 1;
}

std::string RegisterMapText() {
    std::string text;
    for (const MapRow& row : RegisterMap()) {
        text += std::string(TableName(row.Table)) + " " + std::to_string(row.First);
        if (row.Count > 1) text += "-" + std::to_string(row.First + row.Count - 1);
        text += ": " + std::string(row.What) + "\n";
    }
    return text;
}

}  // namespace ctl
