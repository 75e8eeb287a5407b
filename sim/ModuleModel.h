#pragma once
// The RQ-270 as a plain object: configuration memory, identity, inputs, outputs and status
// register, answering one request at a time. No I/O: rq270-sim serves it over UDP and a
// pseudo-terminal, and tests drive it in-process.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "drivers/Frame.h"
#include "protocol/ConfigMap.h"
#include "sim/Signal.h"

namespace sim {

// A request as the bus carries it: address, command, channel, B0-B4.
using Request = drivers::RequestFrame;

// Status of a reply: 0 done; otherwise the module refused the request.
enum ReplyStatus : uint8_t {
    StatusOk = 0,
    StatusUnknownCommand = 1,
    StatusBadChannel = 2,
    StatusBadConfigAddress = 3,
};

struct Reply {
    uint8_t Status = StatusOk;
    uint8_t Extra = 0;              // comes back as B0
    std::array<uint8_t, 4> Data{};  // come back as B1-B4
    bool operator==(const Reply& o) const {
        return Status == o.Status && Extra == o.Extra && Data == o.Data;
    }
};

constexpr int kConfigMemorySize = kConfigAddressCount;
constexpr int kAnalogInputs = 6;

// How the module answers (the choices a real module leaves open):
// - Extra (B0 of a reply) is a reply counter: 1 for the first reply after power-on, then
//   2, 3, ..., wrapping after 255 to 0. The request's own B0 is ignored.
// - ReadConfig and WriteConfig take the address from B1 (B3 = the byte to write) and answer
//   B1 = B2 = address, B3 = the byte now stored, B4 = 0. Writes to 62 and 63 are stored but
//   take effect only at Restart.
// - ReadChannel 0-5 answers the measured value as DecodeValue decodes it (see
//   AnalogInput.h for ranges, decimals and calibration); an input beyond the number of
//   measured inputs, or with a range code of 7-15, reads 0.
// - ReadChannel 64: the digital inputs, terminal state XOR input negation.
// - WriteChannel 64: the output word (B1-B4); the terminal shows it XOR output negation.
//   At power-on the output word is the initial-state word.
// - ReadStatus, ClearStatus, ReadConfig, WriteConfig and ReadIdentity take channel 0 (and
//   ReadIdentity 0-2); other channels are refused with StatusBadChannel.
class ModuleModel {
  public:
    // A new module: factory configuration (address 1, 9600 Bd, every input "+/- 10V" in
    // "V, mA", six measured inputs, all negations set, initial outputs clear), identity
    // "RQ-270  " version "1.03", inputs at 0, status register clear.
    ModuleModel();

    // The reply, or nothing when the request is addressed to another module.
    std::optional<Reply> Handle(const Request& request);

    // Power cycle: the bus address and speed stored in the configuration memory take effect
    // (a baud code outside 0-8 gives 9600 Bd), the outputs take their initial state and the
    // reply counter starts again.
    void Restart();
    uint8_t BusAddress() const { return busAddress_; }
    // Answers bus address `address` too, from the same memory and inputs: like modules on one
    // bus, for trying many modules behind one link.
    void AlsoAnswer(uint8_t address) { alsoAnswered_.insert(address); }
    const std::set<uint8_t>& AlsoAnswered() const { return alsoAnswered_; }
    // Whether a request to `address` is the module's: its own address or one it also answers.
    bool Answers(uint8_t address) const {
        return address == busAddress_ || alsoAnswered_.count(address) != 0;
    }
    uint32_t BaudRate() const { return baudRate_; }

    // Physical analog input: volts on the voltage ranges, amperes on the current ranges,
    // steady or following a signal over time; read as it is at the moment.
    void SetAnalogInput(int input, double value);
    void SetAnalogInput(int input, const AnalogSignal& signal);
    double AnalogInput(int input) const;
    // Still digital inputs, bit n = DIN n at the terminal; a walk or count stops.
    void SetDigitalInputs(uint32_t physical);
    uint32_t DigitalInputs() const { return inputs_.Digital(); }  // at the moment
    // The inputs' signals and clock.
    PhysicalInputs& Inputs() { return inputs_; }
    const PhysicalInputs& Inputs() const { return inputs_; }
    uint32_t DigitalOutputs() const;                     // bit n = DOUT n at the terminal
    uint32_t OutputWord() const { return outputWord_; }  // as last written, before negation
    void SetStatusBits(uint32_t bits);                   // ORed into the register
    void ClearStatusRegister() { status_ = 0; }
    uint32_t StatusRegister() const { return status_; }

    uint8_t ConfigByte(uint8_t address) const;           // 0 for an address beyond the memory
    void SetConfigByte(uint8_t address, uint8_t value);  // ignored beyond the memory
    const std::array<uint8_t, kConfigMemorySize>& ConfigMemory() const { return config_; }
    void SetConfigMemory(const std::array<uint8_t, kConfigMemorySize>& memory);
    // The memory of a new module.
    static std::array<uint8_t, kConfigMemorySize> FactoryConfig();

    // Name of eight characters and version of four, Windows-1250 bytes; shorter texts are
    // padded with blanks, longer ones cut.
    void SetIdentity(const std::string& name, const std::string& version);
    const std::string& Name() const { return name_; }
    const std::string& Version() const { return version_; }

  private:
    Reply ReadAnalog(int input) const;
    Reply ReadConfigByte(const Request& request) const;
    uint32_t ConfigWord(uint8_t base) const;  // bytes base, base+3, base+6, base+9

    std::array<uint8_t, kConfigMemorySize> config_{};
    PhysicalInputs inputs_{kAnalogInputs};
    uint32_t outputWord_ = 0;  // as last written (before negation)
    uint32_t status_ = 0;
    uint8_t busAddress_ = 1;
    std::set<uint8_t> alsoAnswered_;
    uint32_t baudRate_ = 9600;
    uint8_t replyCounter_ = 0;
    std::string name_ = "RQ-270  ";
    std::string version_ = "1.03";
};

}  // namespace sim
