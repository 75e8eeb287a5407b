#pragma once
// The module's configuration memory as the program knows it: where each setting lives, the
// items of the three configuration dialogs, the encoding of an analog input's byte, and the
// named settings (address, baud, ain.N.range ...) that rq270ctl shows, backs up, compares and
// sets. The windows and rq270ctl share this one table.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/ConfigTransfer.h"
#include "protocol/ConfigMap.h"

namespace rqlink {

// The memory as rq270ctl holds it, indexed by configuration address.
using ConfigImage = std::array<uint8_t, kConfigAddressCount>;

// One byte of the module's configuration memory and the byte of TModuleConfig it fills.
struct ConfigItem {
    uint8_t Address;
    int Byte;
    bool operator==(const ConfigItem& o) const { return Address == o.Address && Byte == o.Byte; }
};
// The items of the three configuration dialogs, in transfer order.
std::vector<ConfigItem> AddressDialogItems();  // 63, 62
std::vector<ConfigItem> AinDialogItems();      // 0-5, 16
std::vector<ConfigItem> DioDialogItems();      // 32, 35, 38, 41, 33 ... 43

// Configuration byte of an analog input: range code in bits 0-3, unit in bit 4 (0 the
// physical unit, 1 percent), bits 5-7 unused.
constexpr int kAinInputCount = 6;
constexpr int kAinRangeCount = 7;
constexpr int kAinUnitCount = 2;
constexpr int AinRangeCode(uint8_t config) {
    return config & 0x0F;
}
constexpr int AinUnit(uint8_t config) {
    return (config >> 4) & 1;
}
// A list without a selection (index -1) wraps within the byte, as the module keeps it.
constexpr uint8_t AinConfigValue(int range, int unit) {
    return static_cast<uint8_t>((range + 16 * unit) & 0xFF);
}
// The windows' names of the ranges ("+/- 10V" ...) and units ("V, mA", "%"), and the short
// names rq270ctl uses ("10V" ..., "V,mA").
extern const char* const kAinRangeTexts[kAinRangeCount];
extern const char* const kAinUnitTexts[kAinUnitCount];
extern const char* const kAinRangeNames[kAinRangeCount];
extern const char* const kAinUnitNames[kAinUnitCount];

// A 32-bit signal word from the configuration image and into it (byte g at base + 3g).
uint32_t ConfigWord(const ConfigImage& image, uint8_t base);
void SetConfigWord(ConfigImage& image, uint8_t base, uint32_t word);

// An unsigned 32-bit word typed as decimal digits or as hexadecimal after "0x" or "$".
bool ParseWord(std::string_view text, uint32_t& word);

// A named setting of the configuration memory.
enum class SettingKind : uint8_t {
    Address,     // 0-255
    Baud,        // a rate of the baud table, stored as its code
    AinRange,    // bits 0-3 of an input's byte
    AinUnit,     // bit 4 of an input's byte
    AinCount,    // 1-6
    SignalWord,  // four bytes at base + 3g
    Constant,    // a signed calibration constant, -128..127
};
struct ConfigSetting {
    std::string Key;  // "ain.2.range"
    SettingKind Kind;
    uint8_t Address;      // the setting's byte, or the first byte of a signal word
    std::string Meaning;  // one line for people
};

// Every setting, in the order they are shown, saved and written back.
const std::vector<ConfigSetting>& ConfigSettings();
// nullptr when no setting has that key.
const ConfigSetting* FindSetting(std::string_view key);
// The configuration addresses a setting occupies.
std::vector<uint8_t> SettingAddresses(const ConfigSetting& setting);
// The keys of the settings that occupy `address`, joined by "/" ("ain.0.range/ain.0.unit");
// empty when none does.
std::string SettingKeysAt(uint8_t address);
// Every address of every setting, once each, in the settings' order.
std::vector<uint8_t> AllSettingAddresses();

// The setting's value as a person reads and types it ("19200", "4-20mA", "0x0000FF01", "-11").
// A byte the table has no name for is shown as "?N" (its code), which no setter accepts.
std::string SettingText(const ConfigSetting& setting, const ConfigImage& image);
// The value as a number where it is one (for machine-readable output); false for ranges and
// units and for a byte the table has no name for.
bool SettingNumber(const ConfigSetting& setting, const ConfigImage& image, int64_t& number);
// Puts a typed value into `image`; false with the reason (naming what is allowed) when the
// text is not a valid value of the setting.
bool SetSettingText(const ConfigSetting& setting, std::string_view text, ConfigImage& image,
                    std::string& error);
// True when both images hold the same value of the setting.
bool SettingEqual(const ConfigSetting& setting, const ConfigImage& a, const ConfigImage& b);

// The image bytes at `addresses`, ready for a transfer.
std::vector<ConfigByte> ConfigBytesAt(const ConfigImage& image,
                                      const std::vector<uint8_t>& addresses);

}  // namespace rqlink
