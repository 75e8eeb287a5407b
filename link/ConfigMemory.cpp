/*
 * Maps named settings and dialog items to addresses in the module's configuration memory, and
 * converts the bytes held there to and from text. One table, built by BuildSettings, drives the
 * lookups: FindSetting picks an entry, and SettingText, SettingNumber, SetSettingText and
 * SettingEqual switch on its Kind to interpret its bytes. They work on a ConfigImage in memory;
 * ConfigBytesAt then takes chosen bytes out of the image for a transfer. An input's range and unit
 * share one byte and a signal word spreads over four, so settings and addresses do not match one
 * to one.
 */
#include "link/ConfigMemory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "link/Calibration.h"
#include "link/Dekl.h"
#include "link/ParseByteInRange.h"
#include "platform/NumberConversion.h"

namespace rqlink {

// The index is the range code stored in the input's byte, so this table and kAinRangeNames must
// keep the same order.
const char* const kAinRangeTexts[kAinRangeCount] = {"+/- 10V",  "+/- 5V", "+/- 2V", "+/- 1V",
                                                    "+/- 0.5V", "0-20mA", "4-20mA"};
const char* const kAinUnitTexts[kAinUnitCount] = {"V, mA", "%"};
const char* const kAinRangeNames[kAinRangeCount] = {"10V",  "5V",     "2V",    "1V",
                                                    "0.5V", "0-20mA", "4-20mA"};
const char* const kAinUnitNames[kAinUnitCount] = {"V,mA", "%"};

namespace {

constexpr int kMinAinCount = 1;
constexpr int kMaxAinCount = kAinInputCount;
constexpr int kMinConstant = -128;
constexpr int kMaxConstant = 127;

// A signal word's entry carries only its first address; SettingAddresses derives the other three.
// A new SettingKind also needs its case in the functions that switch on Kind.
std::vector<ConfigSetting> BuildSettings() {
    std::vector<ConfigSetting> s;
    s.push_back({"address", SettingKind::Address, kModuleAddressAddress,
                 "the module's bus address, 0-255 (takes effect at its next start)"});
    s.push_back({"baud", SettingKind::Baud, kBaudCodeAddress,
                 "the module's speed in Bd: 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 "
                 "or 115200 (takes effect at its next start)"});
    for (int i = 0; i < kAinInputCount; ++i) {
        const std::string n = std::to_string(i);
        const auto address = static_cast<uint8_t>(kAinConfigAddress + i);
        s.push_back({"ain." + n + ".range", SettingKind::AinRange, address,
                     "range of AIN" + n + ": 10V, 5V, 2V, 1V, 0.5V (+/-), 0-20mA or 4-20mA"});
        // Same address as the range entry above: the two settings are different bits of one byte,
        // so setting one has to carry the other over.
        s.push_back({"ain." + n + ".unit", SettingKind::AinUnit, address,
                     "unit of AIN" + n + ": V,mA (volts or milliamperes) or % (of the range)"});
    }
    s.push_back({"ain.count", SettingKind::AinCount, kAinCountAddress,
                 "number of measured analog inputs, 1-6"});
    s.push_back({"din.negation", SettingKind::SignalWord, kDinNegationAddress,
                 "negation of the digital inputs, bit n = DIN n"});
    s.push_back({"dout.negation", SettingKind::SignalWord, kDoutNegationAddress,
                 "negation of the digital outputs, bit n = DOUT n"});
    s.push_back({"dout.initial", SettingKind::SignalWord, kDoutInitialAddress,
                 "state of the digital outputs at power-on, bit n = DOUT n"});
    for (int i = 0; i < kAinInputCount; ++i) {
        const std::string n = std::to_string(i);
        const auto input = static_cast<uint8_t>(i);
        s.push_back({"cal." + n + ".voltage", SettingKind::Constant,
                     CalibrationConstantAddress(input, RangeKind::Voltage),
                     "calibration constant of AIN" + n +
                         " in the voltage ranges, -128..127 (gain correction in 1/1024)"});
        s.push_back({"cal." + n + ".current", SettingKind::Constant,
                     CalibrationConstantAddress(input, RangeKind::Current),
                     "calibration constant of AIN" + n +
                         " in the current ranges, -128..127 (gain correction in 1/1024)"});
    }
    return s;
}

// Compares without regard to case. The sizes are compared first because std::equal is given no end
// for b and would read past a shorter one. The casts are needed because std::tolower is undefined
// for negative char values.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns a view into the caller's characters, so the result lives only as long as they do. Text
// made of white space alone comes back empty.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string Unknown(uint8_t code) {
    return "?" + std::to_string(code);
}

}  // namespace

std::vector<ConfigItem> AddressDialogItems() {
    return {{kModuleAddressAddress, TModuleConfig::AddressByte},
            {kBaudCodeAddress, TModuleConfig::BaudCodeByte}};
}

std::vector<ConfigItem> AinDialogItems() {
    std::vector<ConfigItem> items;
    for (int i = 0; i < kAinInputCount; ++i)
        items.push_back(
            {static_cast<uint8_t>(kAinConfigAddress + i), TModuleConfig::AinConfigByte + i});
    // The count comes after the six input bytes, so a transfer in this order handles it last.
    items.push_back({kAinCountAddress, TModuleConfig::AinCountByte});
    return items;
}

// Within a word the image byte advances by one while the module address advances by the stride,
// because the three words are interleaved in the module's memory: the first word takes 32, 35, 38
// and 41, the second starts at 33.
std::vector<ConfigItem> DioDialogItems() {
    const struct {
        uint8_t Base;
        int FirstByte;
    } sets[] = {{kDoutInitialAddress, TModuleConfig::DoutInitialByte},
                {kDinNegationAddress, TModuleConfig::DinNegationByte},
                {kDoutNegationAddress, TModuleConfig::DoutNegationByte}};
    std::vector<ConfigItem> items;
    for (const auto& set : sets)
        for (int g = 0; g < kSignalWordBytes; ++g)
            items.push_back(
                {static_cast<uint8_t>(set.Base + kSignalWordStride * g), set.FirstByte + g});
    return items;
}

// Assembles the word with its lowest byte first: 0x01 at base and 0xFF at base + 3, with zeros in
// the other two, give 0xFF01. An address beyond the image makes at() throw.
uint32_t ConfigWord(const ConfigImage& image, uint8_t base) {
    uint32_t word = 0;
    for (int g = 0; g < kSignalWordBytes; ++g)
        word |= static_cast<uint32_t>(image.at(base + kSignalWordStride * g)) << (8 * g);
    return word;
}

// The inverse of ConfigWord: the cast keeps the low eight bits of each shifted word, and the
// addresses between the strides, which belong to other words, stay untouched.
void SetConfigWord(ConfigImage& image, uint8_t base, uint32_t word) {
    for (int g = 0; g < kSignalWordBytes; ++g)
        image.at(base + kSignalWordStride * g) = static_cast<uint8_t>(word >> (8 * g));
}

// Accepts surrounding white space. The limit passed to the parser keeps the value within 32 bits,
// so the cast below loses nothing; when parsing fails, word is not changed.
bool ParseWord(std::string_view text, uint32_t& word) {
    uint64_t value = 0;
    if (!platform::TryParseUnsigned(Trimmed(text), 0xFFFFFFFFu, value)) return false;
    word = static_cast<uint32_t>(value);
    return true;
}

const std::vector<ConfigSetting>& ConfigSettings() {
    // Built on the first call and constant afterwards, so the pointers FindSetting returns into it
    // stay valid until the program ends.
    static const std::vector<ConfigSetting> settings = BuildSettings();
    return settings;
}

const ConfigSetting* FindSetting(std::string_view key) {
    // The key must match exactly, including case, unlike the range and unit values that
    // SetSettingText compares.
    for (const ConfigSetting& s : ConfigSettings())
        if (s.Key == key) return &s;
    return nullptr;
}

std::vector<uint8_t> SettingAddresses(const ConfigSetting& setting) {
    // Every other kind fits in a single byte.
    if (setting.Kind != SettingKind::SignalWord) return {setting.Address};
    std::vector<uint8_t> addresses;
    for (int g = 0; g < kSignalWordBytes; ++g)
        addresses.push_back(static_cast<uint8_t>(setting.Address + kSignalWordStride * g));
    return addresses;
}

std::string SettingKeysAt(uint8_t address) {
    std::string keys;
    for (const ConfigSetting& setting : ConfigSettings()) {
        const std::vector<uint8_t> addresses = SettingAddresses(setting);
        // Searches all the addresses of the setting, so the second, third or fourth byte of a
        // signal word is also traced to its key.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) continue;
        keys += (keys.empty() ? "" : "/") + setting.Key;
    }
    return keys;
}

std::vector<uint8_t> AllSettingAddresses() {
    std::vector<uint8_t> all;
    for (const ConfigSetting& s : ConfigSettings())
        for (const uint8_t a : SettingAddresses(s))
            if (std::find(all.begin(), all.end(), a) == all.end()) all.push_back(a);
    return all;
}

std::string SettingText(const ConfigSetting& setting, const ConfigImage& image) {
    // For a signal word this is just the first of its four bytes; that case reads the whole word
    // itself.
    const uint8_t byte = image.at(setting.Address);
    switch (setting.Kind) {
        case SettingKind::Address:
        case SettingKind::AinCount:
            return std::to_string(byte);
        case SettingKind::Baud:
            // The code is checked before it is turned into a rate, so a byte outside the table
            // shows as its number after a question mark.
            return byte < kBaudCodeCount ? std::to_string(BaudCodeToRate(byte)) : Unknown(byte);
        case SettingKind::AinRange:
            // The code has four bits and can reach 15, while the name table ends at 6; the check
            // keeps the index inside it.
            return AinRangeCode(byte) < kAinRangeCount ? kAinRangeNames[AinRangeCode(byte)]
                                                       : Unknown(AinRangeCode(byte));
        case SettingKind::AinUnit:
            // AinUnit yields 0 or 1, so this index needs no check.
            return kAinUnitNames[AinUnit(byte)];
        case SettingKind::SignalWord: {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", ConfigWord(image, setting.Address));
            return text;
        }
        case SettingKind::Constant:
            // The cast to int8_t restores the sign: a stored 245 is shown as -11.
            return std::to_string(static_cast<int>(static_cast<int8_t>(byte)));
    }
    return std::string();
}

// When the result is false, number keeps what the caller had in it.
bool SettingNumber(const ConfigSetting& setting, const ConfigImage& image, int64_t& number) {
    const uint8_t byte = image.at(setting.Address);
    switch (setting.Kind) {
        case SettingKind::Address:
        case SettingKind::AinCount:
            number = byte;
            return true;
        case SettingKind::Baud:
            if (byte >= kBaudCodeCount) return false;
            number = BaudCodeToRate(byte);
            return true;
        case SettingKind::SignalWord:
            number = ConfigWord(image, setting.Address);
            return true;
        case SettingKind::Constant:
            number = static_cast<int8_t>(byte);
            return true;
        case SettingKind::AinRange:
        case SettingKind::AinUnit:
            return false;
    }
    return false;
}

// Changes only the bits that belong to the setting, apart from the unused bits of an analog
// input's byte. The text is trimmed first, and error is written only when the value is refused.
bool SetSettingText(const ConfigSetting& setting, std::string_view text, ConfigImage& image,
                    std::string& error) {
    const std::string_view value = Trimmed(text);
    // A reference into the image: assigning to it in the cases below changes the caller's copy
    // directly.
    uint8_t& byte = image.at(setting.Address);
    switch (setting.Kind) {
        case SettingKind::Address: {
            // Parsed into a local variable, so a refused text leaves the image byte as it was.
            uint8_t address = 0;
            if (!ParseByteInRange(value, 0, 255, address)) {
                error = "must be a number 0-255";
                return false;
            }
            byte = address;
            return true;
        }
        case SettingKind::Baud: {
            int32_t rate = 0;
            // The sign is tested before the cast, since a negative rate would turn into a large
            // unsigned number.
            if (platform::TryStrToInt(value, rate) && rate > 0 &&
                rqlink::TryBaudRateToCode(static_cast<uint32_t>(rate), byte)) {
                return true;
            }
            error = "must be one of " + rqlink::BaudRatesText();
            return false;
        }
        case SettingKind::AinRange:
            for (int range = 0; range < kAinRangeCount; ++range) {
                if (SameLetters(value, kAinRangeNames[range])) {
                    // The unit bit is carried over from the old byte: with 0x10 held, "4-20mA"
                    // gives 6 + 16 = 0x16, still in percent.
                    byte = AinConfigValue(range, AinUnit(byte));
                    return true;
                }
            }
            error = "must be one of 10V, 5V, 2V, 1V, 0.5V, 0-20mA, 4-20mA";
            return false;
        case SettingKind::AinUnit:
            for (int unit = 0; unit < kAinUnitCount; ++unit) {
                // Both spellings of the physical unit are accepted, with and without the space
                // after the comma.
                if (SameLetters(value, kAinUnitNames[unit]) ||
                    SameLetters(value, kAinUnitTexts[unit])) {
                    // Bits 5-7 are cleared, as the windows write the byte.
                    byte = AinConfigValue(AinRangeCode(byte), unit);
                    return true;
                }
            }
            error = "must be V,mA or %";
            return false;
        case SettingKind::AinCount: {
            uint8_t count = 0;
            if (!ParseByteInRange(value, kMinAinCount, kMaxAinCount, count)) {
                error = "must be a number 1-6";
                return false;
            }
            byte = count;
            return true;
        }
        case SettingKind::SignalWord: {
            // The whole word is parsed before anything is stored, so a bad text cannot leave the
            // four bytes half changed.
            uint32_t word = 0;
            if (!ParseWord(value, word)) {
                error = "must be a 32-bit word, decimal or hexadecimal after 0x";
                return false;
            }
            SetConfigWord(image, setting.Address, word);
            return true;
        }
        case SettingKind::Constant: {
            int32_t constant = 0;
            if (!platform::TryStrToInt(value, constant) || constant < kMinConstant ||
                constant > kMaxConstant) {
                error = "must be a whole number -128..127";
                return false;
            }
            // Keeps the two's-complement byte: -11 is stored as 245.
            byte = static_cast<uint8_t>(constant & 0xFF);
            return true;
        }
    }
    // Reached only when Kind holds a value outside the enumeration, as each case above returns.
    error = "unknown setting";
    return false;
}

// Compares just the bits the setting owns. Bytes 0x06 and 0x16 have equal ranges but different
// units, so comparing whole bytes would report a range change that did not happen. Bits 5-7 take
// no part in either comparison.
bool SettingEqual(const ConfigSetting& setting, const ConfigImage& a, const ConfigImage& b) {
    const uint8_t x = a.at(setting.Address);
    const uint8_t y = b.at(setting.Address);
    switch (setting.Kind) {
        case SettingKind::AinRange:
            return AinRangeCode(x) == AinRangeCode(y);
        case SettingKind::AinUnit:
            return AinUnit(x) == AinUnit(y);
        case SettingKind::SignalWord:
            return ConfigWord(a, setting.Address) == ConfigWord(b, setting.Address);
        default:
            return x == y;
    }
}

// Keeps the order of addresses and any repeats, so the caller decides the transfer order. An
// address beyond the image makes at() throw.
std::vector<ConfigByte> ConfigBytesAt(const ConfigImage& image,
                                      const std::vector<uint8_t>& addresses) {
    std::vector<ConfigByte> bytes;
    for (const uint8_t a : addresses) bytes.push_back({a, image.at(a)});
    return bytes;
}

}  // namespace rqlink
