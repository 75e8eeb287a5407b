#pragma once
// The RQ-270 as a plain object: configuration memory, identity, inputs, outputs and status
// register, answering one request at a time. No I/O: rq270-sim serves it over UDP and a
// pseudo-terminal, and tests drive it in-process.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct Request {
    uint8_t Address = 0;
    uint8_t Command = 0;
    uint8_t Channel = 0;
    std::array<uint8_t, 5> B{};  // B0-B4
    bool operator==(const Request& o) const {
        return Address == o.Address && Command == o.Command && Channel == o.Channel && B == o.B;
    }
};

// Status of a reply: 0 done; otherwise the module refused the request.
enum ReplyStatus : uint8_t {
    StatusOk = 0,
    StatusUnknownCommand = 1,
    StatusBadChannel = 2,
    StatusBadConfigAddress = 3,
};

struct Reply {
    uint8_t Status = StatusOk;
    uint8_t Extra = 0;               // comes back as B0
    std::array<uint8_t, 4> Data{};   // come back as B1-B4
};

constexpr int kConfigMemorySize = 64;
constexpr int kAnalogInputs = 6;

class ModuleModel {
public:
    // A new module: factory configuration (address 1, 9600 Bd, every input "+/- 10V" in
    // "V, mA", six measured inputs, all negations set, initial outputs clear), identity
    // "RQ-270  " version "1.03", inputs at 0, status register clear.
    ModuleModel();

    // The reply, or nothing when the request is addressed to another module.
    std::optional<Reply> Handle(const Request& request);

    // Power cycle: the bus address and speed stored in the configuration memory take effect,
    // the outputs take their initial state.
    void Restart();
    uint8_t BusAddress() const { return busAddress_; }
    uint32_t BaudRate() const { return baudRate_; }

    // Physical analog input: volts on the voltage ranges, amperes on the current ranges.
    void SetAnalogInput(int input, double value);
    double AnalogInput(int input) const;
    void SetDigitalInputs(uint32_t physical);  // bit n = DIN n at the terminal
    uint32_t DigitalOutputs() const;           // bit n = DOUT n at the terminal
    void SetStatusBits(uint32_t bits);         // ORed into the register
    uint32_t StatusRegister() const { return status_; }

    uint8_t ConfigByte(uint8_t address) const;
    void SetConfigByte(uint8_t address, uint8_t value);
    const std::array<uint8_t, kConfigMemorySize>& ConfigMemory() const { return config_; }
    void SetConfigMemory(const std::array<uint8_t, kConfigMemorySize>& memory);

    // Name of eight characters and version of four, Windows-1250 bytes; shorter texts are
    // padded with blanks.
    void SetIdentity(const std::string& name, const std::string& version);

private:
    std::array<uint8_t, kConfigMemorySize> config_{};
    std::array<double, kAnalogInputs> analog_{};
    uint32_t digitalInputs_ = 0;
    uint32_t outputWord_ = 0;  // as last written (before negation)
    uint32_t status_ = 0;
    uint8_t busAddress_ = 1;
    uint32_t baudRate_ = 9600;
    std::string name_ = "RQ-270  ";
    std::string version_ = "1.03";
};

}  // namespace sim
