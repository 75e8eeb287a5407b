#pragma once
// One link of the program's adapter to a module, for the end-to-end tests: the parameter
// block of each interface kind, a port map that sends every serial kind to one device, and
// a request that returns what ModuleRequest gave back.
#include <array>
#include <cstdint>
#include <string>

#include "link/Txxx417.h"
#include "tests/support/TempDir.h"

struct ModuleAnswer {
    uint8_t Result = 0;
    std::array<uint8_t, 5> B{};  // B0-B4
    bool operator==(const ModuleAnswer& o) const { return Result == o.Result && B == o.B; }
};
std::ostream& operator<<(std::ostream& out, const ModuleAnswer& answer);

// The COM number and ISA base address the port map below names.
constexpr uint32_t kMappedComPort = 3;
constexpr uint32_t kMappedIsaBase = 0x300;

// A ports.map naming `device` for COM3, the ISA card at 0x300, the PCI card and the USB
// converter; RQ270_PORT_MAP points at it while the object lives.
class SerialPortMap {
  public:
    explicit SerialPortMap(const std::string& device);
    ~SerialPortMap();

  private:
    TempDir directory_;
};

class AdapterLink {
  public:
    // Serial kinds (0-3): the device comes from the port map in force.
    explicit AdapterLink(uint8_t kind);
    // The LAN converter (kind 4).
    AdapterLink(const std::string& ip, uint16_t port, uint32_t udpTimeoutMs);
    ~AdapterLink();  // closes the link when it is open

    // LinkOpen and then, on success, LinkSetConfig with speed and time (mode 2).
    uint32_t Open(uint32_t speed = 9600, uint32_t timeMs = 2000);
    uint32_t Close();
    uint32_t Handle() const { return handle_; }
    uint8_t Kind() const { return kind_; }

    ModuleAnswer Ask(uint8_t command, uint8_t channel, std::array<uint8_t, 5> b = {},
                     uint8_t address = 1) const;
    // The three identity requests joined: name (8 characters) and version (4).
    std::string Identity(uint8_t& result) const;

    // The IP text the parameter block points at; the library must have copied it.
    char* IpText() { return ip_.data(); }

  private:
    uint8_t kind_;
    uint32_t handle_ = 0;
    LinkParamBlock params_{};
    std::array<char, 64> ip_{};
};
