#include "link/Dekl.h"

#include <algorithm>

#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "platform/SettingsLocation.h"

const char* const kInterfaceSettingNames[kInterfaceKindCount] = {"COMx", "PCI-417", "PCI-1417",
                                                                 "USB-1417", "RQ-1417"};
const char* const kInterfaceLibraryFiles[kInterfaceKindCount] = {
    "TCOM417.DLL", "TPCI417.DLL", "TPCI1417.DLL", "TUSB1417.DLL", "TRQ1417.DLL"};
const char* const kInterfaceTitles[kInterfaceKindCount] = {
    "Standardní COMx", "ISA karta PCI-417", "PCI karta PCI-1417", "USB konvertor USB-1417",
    "LAN konvertor RQ-1417"};
const char* const kInterfaceExportPrefixes[kInterfaceKindCount] = {"TCOM417", "TPCI417", "TPCI1417",
                                                                   "TUSB1417", "TRQ1417"};

namespace {

// Sections and keys of the settings file.
const char* const kConnectionSection = "Připojení";
const char* const kInterfaceKey = "Rozhraní";
const char* const kAddressKey = "Adresa";
const char* const kSpeedKey = "Rychlost";
const char* const kIsaSection = "PCI-417";
const char* const kIsaBaseKey = "Bázová adresa";
const char* const kComSection = "COMx";
const char* const kComPortKey = "Číslo portu";
const char* const kLanSection = "RQ-1417";
const char* const kIpAddressKey = "IP adresa";
const char* const kUdpPortKey = "UDP port";
const char* const kUdpTimeoutKey = "UDP timeout";
// What reading the interface entry gives when the file holds none.
const char* const kNoInterface = "jkl";

struct BaudRow {
    uint32_t Rate;
    uint32_t TimeoutMs;
};
constexpr BaudRow kBaudTable[kBaudCodeCount] = {
    {600, 1000},  {1200, 1000}, {2400, 500},  {4800, 250},   {9600, 200},
    {19200, 150}, {38400, 100}, {57600, 100}, {115200, 100},
};
constexpr uint8_t kDefaultBaudCode = 4;  // 9600 Bd

}  // namespace

TModuleConfig DefaultModuleConfig() {
    TModuleConfig config;
    config.Address() = 1;
    config.BaudCode() = kDefaultBaudCode;
    for (int input = 0; input < 6; ++input) config.AinConfig(input) = 0;
    config.AinCount() = 6;
    for (int n = 0; n < 4; ++n) {
        config.DinNegation(n) = 0xFF;
        config.DoutNegation(n) = 0xFF;
        config.DoutInitial(n) = 0;
    }
    return config;
}

void SetDefaults(TData* data) {
    if (data == nullptr) return;
    data->Kind = ikStandardCom;
    data->ModuleAddress = 0;
    data->BaudRate = 9600;
    data->IsaBaseAddress = 0x300;
    data->ComPortNumber = 1;
    data->IpAddress = "192.168.0.99";
    data->UdpPort = 5000;
    data->UdpTimeout = 2000;
    data->LinkStatusText = "Připojení modulu dosud neinicializováno";
    data->LinkHandle = 0;
    data->LinkReady = false;
    data->ModuleConfig = DefaultModuleConfig();
    data->LinkParams.fill(0);
}

platform::SettingsFiles rqlink::SettingsFilesIn(const std::string& directory) {
    if (directory.empty()) return platform::CurrentSettingsFiles();
    std::string path = directory;
    if (path.back() != '/') path += '/';
    path += platform::kSettingsFileName;
    return {path, path, false};
}

std::string rqlink::SettingsFilePath(const std::string& directory) {
    return rqlink::SettingsFilesIn(directory).Write;
}

bool ReadSettings(TData* data, const std::string& directory) {
    if (data == nullptr) return false;
    const platform::IniFile file(rqlink::SettingsFilesIn(directory).Read);
    const std::string interfaceText =
        file.ReadString(kConnectionSection, kInterfaceKey, kNoInterface);
    if (interfaceText == kNoInterface) return false;

    // Each value falls back to the field's current one; narrower fields keep the low bits.
    // The casts of the 32-bit unsigned fields to the signed fallback and back are lossless.
    auto readInteger = [&file](const char* section, const char* key, uint32_t current) {
        return static_cast<uint32_t>(file.ReadInteger(section, key, static_cast<int32_t>(current)));
    };
    data->ModuleAddress =
        static_cast<uint8_t>(readInteger(kConnectionSection, kAddressKey, data->ModuleAddress));
    data->BaudRate = readInteger(kConnectionSection, kSpeedKey, data->BaudRate);
    data->IsaBaseAddress =
        static_cast<uint16_t>(readInteger(kIsaSection, kIsaBaseKey, data->IsaBaseAddress));
    data->ComPortNumber =
        static_cast<uint8_t>(readInteger(kComSection, kComPortKey, data->ComPortNumber));
    data->IpAddress = file.ReadString(kLanSection, kIpAddressKey, data->IpAddress);
    data->UdpPort = readInteger(kLanSection, kUdpPortKey, data->UdpPort);
    data->UdpTimeout = readInteger(kLanSection, kUdpTimeoutKey, data->UdpTimeout);

    // Letter case counts; an unknown text leaves the kind as it was.
    for (int kind = 0; kind < kInterfaceKindCount; ++kind) {
        if (interfaceText == kInterfaceSettingNames[kind]) {
            data->Kind = static_cast<InterfaceKind>(kind);
            break;
        }
    }
    return true;
}

bool WriteSettings(const TData* data, const std::string& directory, std::string& error) {
    if (data == nullptr) return false;
    const platform::SettingsFiles files = rqlink::SettingsFilesIn(directory);
    if (files.Write.empty()) {
        // An installed program writes only per user, and this user has no folder for it.
        error = std::string(platform::kSettingsFileName) +
                ": není kam uložit, chybí domovská složka (HOME) i XDG_CONFIG_HOME";
        return false;
    }
    platform::IniFile file(files.Write);
    // A user's first file keeps what the site's default holds beyond the link settings.
    if (files.Read != files.Write) file.SetContent(platform::IniFile(files.Read).Content());
    // Only the section of the kind in use is written; the others keep what earlier runs wrote.
    switch (data->Kind) {
        case ikIsaCard:
            file.WriteString(kConnectionSection, kInterfaceKey, kInterfaceSettingNames[ikIsaCard]);
            file.WriteInteger(kIsaSection, kIsaBaseKey, data->IsaBaseAddress);
            break;
        case ikPciCard:
            file.WriteString(kConnectionSection, kInterfaceKey, kInterfaceSettingNames[ikPciCard]);
            break;
        case ikUsbConverter:
            file.WriteString(kConnectionSection, kInterfaceKey,
                             kInterfaceSettingNames[ikUsbConverter]);
            break;
        case ikLanConverter:
            file.WriteString(kConnectionSection, kInterfaceKey,
                             kInterfaceSettingNames[ikLanConverter]);
            file.WriteString(kLanSection, kIpAddressKey, data->IpAddress);
            file.WriteInteger(kLanSection, kUdpPortKey, data->UdpPort);
            file.WriteInteger(kLanSection, kUdpTimeoutKey, data->UdpTimeout);
            break;
        default:  // the standard COM port, also for a kind out of range
            file.WriteString(kConnectionSection, kInterfaceKey,
                             kInterfaceSettingNames[ikStandardCom]);
            file.WriteInteger(kComSection, kComPortKey, data->ComPortNumber);
            break;
    }
    file.WriteInteger(kConnectionSection, kAddressKey, data->ModuleAddress);
    file.WriteInteger(kConnectionSection, kSpeedKey, data->BaudRate);

    std::string cause;
    if (files.PerUser && !platform::MakeParentDirectories(files.Write, cause)) {
        error = files.Write + ": " + cause;
        return false;
    }
    // Save names the file: the caller shows its text alone.
    return file.Save(error);
}

bool WriteSettings(const TData* data, const std::string& directory) {
    std::string unused;
    return WriteSettings(data, directory, unused);
}

uint32_t BaudCodeToRate(uint8_t code) {
    return code < kBaudCodeCount ? kBaudTable[code].Rate : kBaudTable[kDefaultBaudCode].Rate;
}

bool rqlink::TryBaudRateToCode(uint32_t rate, uint8_t& code) {
    for (uint8_t c = 0; c < kBaudCodeCount; ++c) {
        if (kBaudTable[c].Rate == rate) {
            code = c;
            return true;
        }
    }
    return false;
}

uint8_t BaudRateToCode(uint32_t rate) {
    uint8_t code = kDefaultBaudCode;
    rqlink::TryBaudRateToCode(rate, code);
    return code;
}

std::string rqlink::BaudRatesText() {
    std::string text;
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        text += (code == 0 ? "" : ", ") + std::to_string(kBaudTable[code].Rate);
    return text;
}

uint32_t BaudCodeToTimeout(uint32_t code) {
    return code < kBaudCodeCount ? kBaudTable[code].TimeoutMs
                                 : kBaudTable[kDefaultBaudCode].TimeoutMs;
}

std::string CharArrayToText(const CharArray& array) {
    // Word 0 may be empty; the text then begins at word 1 and ends at the first zero word.
    std::string bytes;
    for (int i = 0; i < kCharArrayWords; ++i) {
        if (array[i] != 0) bytes += static_cast<char>(array[i] & 0xFF);
        if (i + 1 >= kCharArrayWords || array[i + 1] == 0) break;
    }
    return platform::Cp1250ToUtf8(bytes);
}

uint32_t TextToCharArray(const std::string& text, CharArray& array) {
    array.fill(0);
    // One Windows-1250 byte per character; word 0 stays 0 and at most 99 characters fit.
    const std::string bytes = platform::Utf8ToCp1250(text);
    const std::size_t count = std::min<std::size_t>(bytes.size(), kCharArrayWords - 1);
    for (std::size_t i = 0; i < count; ++i) {
        array[i + 1] = static_cast<unsigned char>(bytes[i]);
    }
    return 0;
}

double DecodeValue(uint8_t low, uint8_t middle, uint8_t high, uint8_t exponent) {
    double value = static_cast<double>(high & 0x7F) * 65536.0 + middle * 256.0 + low;
    if ((high & 0x80) != 0) value = -value;
    // One division after the other, not one by a power of ten: the two differ in the last bit.
    for (int i = 0; i < (exponent & 0x7F); ++i) value /= 10.0;
    return value;
}
