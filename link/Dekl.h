#pragma once
// The program's shared data record, its defaults and settings file, the baud-code tables,
// character arrays and the decoding of measured values.
#include <array>
#include <cstdint>
#include <string>

#include "platform/SettingsLocation.h"
#include "protocol/LibraryExports.h"

using InterfaceKind = uint8_t;
enum : InterfaceKind {
    ikStandardCom = 0,
    ikIsaCard = 1,
    ikPciCard = 2,
    ikUsbConverter = 3,
    ikLanConverter = 4,
};
constexpr int kInterfaceKindCount = 5;

// The settings-file value and the library file of each kind, indexed by kind.
extern const char* const kInterfaceSettingNames[kInterfaceKindCount];
extern const char* const kInterfaceLibraryFiles[kInterfaceKindCount];
extern const char* const kInterfaceExportPrefixes[kInterfaceKindCount];
// What the connection dialogs list each kind as, indexed by kind.
extern const char* const kInterfaceTitles[kInterfaceKindCount];

// The program's image of the module's configuration memory, 21 bytes.
struct TModuleConfig {
    static constexpr int Size = 21;
    std::array<uint8_t, Size> Bytes{};

    // Byte indexes of the fields.
    enum : int {
        AddressByte = 0,
        BaudCodeByte = 1,
        AinConfigByte = 2,  // 2-7: AIN0-AIN5
        AinCountByte = 8,
        DinNegationByte = 9,    // 9-12
        DoutNegationByte = 13,  // 13-16
        DoutInitialByte = 17,   // 17-20
    };

    uint8_t& Address() { return Bytes[AddressByte]; }
    uint8_t& BaudCode() { return Bytes[BaudCodeByte]; }
    uint8_t& AinConfig(int input) { return Bytes.at(AinConfigByte + input); }
    uint8_t& AinCount() { return Bytes[AinCountByte]; }
    uint8_t& DinNegation(int n) { return Bytes.at(DinNegationByte + n); }
    uint8_t& DoutNegation(int n) { return Bytes.at(DoutNegationByte + n); }
    uint8_t& DoutInitial(int n) { return Bytes.at(DoutInitialByte + n); }

    bool operator==(const TModuleConfig& other) const { return Bytes == other.Bytes; }
    bool operator!=(const TModuleConfig& other) const { return Bytes != other.Bytes; }
};
static_assert(sizeof(TModuleConfig) == 21, "the configuration image is 21 bytes");

TModuleConfig DefaultModuleConfig();

struct TData {
    InterfaceKind Kind = 0;
    uint8_t ModuleAddress = 0;
    uint32_t BaudRate = 0;
    uint16_t IsaBaseAddress = 0;
    uint8_t ComPortNumber = 0;
    std::string IpAddress;
    uint32_t UdpPort = 0;
    uint32_t UdpTimeout = 0;
    std::string LinkStatusText;
    uint32_t LinkHandle = 0;
    bool LinkReady = false;
    std::string ModuleName;
    std::array<uint32_t, kLinkParamWords> LinkParams{};
    TModuleConfig ModuleConfig;

    // The link is usable only while both hold.
    bool LinkUsable() const { return LinkReady && LinkHandle != 0; }
};

void SetDefaults(TData* data);

// The settings file "W_rq270.ini": read and written in `directory` when one is given,
// otherwise where the running program keeps it (platform/SettingsLocation.h: an installed
// program per user, with the site's default under etc/rq270/ until the user has a file;
// from the build folder beside the program while its folder is writable).
namespace rqlink {
platform::SettingsFiles SettingsFilesIn(const std::string& directory);
// The file written.
std::string SettingsFilePath(const std::string& directory = std::string());
}  // namespace rqlink
bool ReadSettings(TData* data, const std::string& directory = std::string());
// True when written. A per-user file starts as a copy of the site's default and gets its
// folder made; with no folder for it (no home, no XDG_CONFIG_HOME) nothing is written. When the
// file cannot be written, returns false and puts the cause, naming the file, into `error`; the
// old file is then left as it was.
bool WriteSettings(const TData* data, const std::string& directory, std::string& error);
// The same for a caller that only needs to know whether it was written.
bool WriteSettings(const TData* data, const std::string& directory = std::string());

uint32_t BaudCodeToRate(uint8_t code);
uint8_t BaudRateToCode(uint32_t rate);
namespace rqlink {
// The code of `rate` when it is one of the nine speeds.
bool TryBaudRateToCode(uint32_t rate, uint8_t& code);
// The nine speeds as a list for messages: "600, 1200, ..., 115200".
std::string BaudRatesText();
}  // namespace rqlink
uint32_t BaudCodeToTimeout(uint32_t code);
constexpr int kBaudCodeCount = 9;

// A text carried one Windows-1250 character per 32-bit word.
using CharArray = std::array<uint32_t, kCharArrayWords>;
static_assert(sizeof(CharArray) == 400, "a character array is 100 32-bit words");
std::string CharArrayToText(const CharArray& array);
uint32_t TextToCharArray(const std::string& text, CharArray& array);

// A measured value from the reply bytes low, middle, high and exponent (B1-B4).
double DecodeValue(uint8_t low, uint8_t middle, uint8_t high, uint8_t exponent);
