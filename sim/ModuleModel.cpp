/*
 * Answers module requests out of one configuration memory. Handle picks the command, and channel
 * reads take their negation, range and calibration constant from config_ at that moment, so a
 * configuration write shows in the next reply. The bus address and baud rate are the exception:
 * Restart copies them out, along with the initial output word, and the constructor calls it once.
 * A refused request gets a status code, while one for another address gets no reply.
 */
#include "sim/ModuleModel.h"

#include "link/Dekl.h"
#include "protocol/ModuleCommands.h"
#include "sim/AnalogInput.h"

namespace sim {

namespace {

std::string Padded(const std::string& text, size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, ' ');
    return out;
}

std::array<uint8_t, 4> WordBytes(uint32_t word) {
    return {SignalWordByte(word, 0), SignalWordByte(word, 1), SignalWordByte(word, 2),
            SignalWordByte(word, 3)};
}

Reply Refused(ReplyStatus status) {
    Reply reply;
    reply.Status = status;
    return reply;
}

}  // namespace

std::array<uint8_t, kConfigMemorySize> ModuleModel::FactoryConfig() {
    std::array<uint8_t, kConfigMemorySize> memory{};
    memory[kModuleAddressAddress] = 1;
    memory[kBaudCodeAddress] = BaudRateToCode(9600);
    memory[kAinCountAddress] = kAnalogInputs;
    // A word's four bytes lie three apart, so n = 0 to 3 sets base, base + 3, base + 6 and base +
    // 9, the layout ConfigWord reads.
    for (int n = 0; n < 4; ++n) {
        memory[kDinNegationAddress + 3 * n] = 0xFF;
        memory[kDoutNegationAddress + 3 * n] = 0xFF;
    }
    return memory;
}

ModuleModel::ModuleModel() : config_(FactoryConfig()) {
    Restart();
}

// The configuration memory, the status register and the input signals carry over.
void ModuleModel::Restart() {
    busAddress_ = config_[kModuleAddressAddress];
    baudRate_ = BaudCodeToRate(config_[kBaudCodeAddress]);
    outputWord_ = ConfigWord(kDoutInitialAddress);
    replyCounter_ = 0;
}

uint32_t ModuleModel::ConfigWord(uint8_t base) const {
    return SignalWordFromBytes(config_[base], config_[base + 3], config_[base + 6],
                               config_[base + 9]);
}

std::optional<Reply> ModuleModel::Handle(const Request& request) {
    if (!Answers(request.Address)) return std::nullopt;
    const uint8_t channel = request.Channel;
    Reply reply;
    switch (request.Command) {
        case ReadChannel:
            if (channel < kAnalogInputs) {
                reply = ReadAnalog(channel);
            } else if (channel == kDigitalChannel) {
                // With the factory negation of all ones, a terminal word of 0x0000FF01 is answered
                // as 0xFFFF00FE.
                reply.Data = WordBytes(DigitalInputs() ^ ConfigWord(kDinNegationAddress));
            } else {
                reply = Refused(StatusBadChannel);
            }
            break;
        case WriteChannel:
            if (channel == kDigitalChannel) {
                outputWord_ =
                    SignalWordFromBytes(request.B[1], request.B[2], request.B[3], request.B[4]);
            } else {
                reply = Refused(StatusBadChannel);
            }
            break;
        case ReadStatus:
            if (channel == 0) {
                reply.Data = WordBytes(status_);
            } else {
                reply = Refused(StatusBadChannel);
            }
            break;
        case ClearStatus:
            if (channel == 0) {
                status_ = 0;
            } else {
                reply = Refused(StatusBadChannel);
            }
            break;
        case WriteConfig:
            // A channel or address that fails this test stores nothing, and ReadConfigByte below
            // refuses it with the matching status. After a store, the same call reads the new byte
            // back.
            if (channel == 0 && request.B[1] < kConfigMemorySize) {
                config_[request.B[1]] = request.B[3];
            }
            reply = ReadConfigByte(request);
            break;
        case ReadConfig:
            reply = ReadConfigByte(request);
            break;
        case ReadIdentity:
            if (channel < 2) {
                for (size_t i = 0; i < 4; ++i) {
                    // Channel 0 gives characters 0 to 3 and channel 1 gives 4 to 7, so name_ must
                    // hold eight, which Padded ensures.
                    reply.Data[i] = static_cast<uint8_t>(name_[4 * channel + i]);
                }
            } else if (channel == 2) {
                for (size_t i = 0; i < 4; ++i) reply.Data[i] = static_cast<uint8_t>(version_[i]);
            } else {
                reply = Refused(StatusBadChannel);
            }
            break;
        default:
            reply = Refused(StatusUnknownCommand);
            break;
    }
    // Set after the switch because Refused replaces the whole reply. Refusals are counted too;
    // requests for other addresses, which returned earlier, are not.
    reply.Extra = ++replyCounter_;
    return reply;
}

Reply ModuleModel::ReadConfigByte(const Request& request) const {
    if (request.Channel != 0) return Refused(StatusBadChannel);
    const uint8_t address = request.B[1];
    if (address >= kConfigMemorySize) return Refused(StatusBadConfigAddress);
    Reply reply;
    reply.Data = {address, address, config_[address], 0};
    return reply;
}

Reply ModuleModel::ReadAnalog(int input) const {
    Reply reply;
    const uint8_t config = config_[static_cast<size_t>(kAinConfigAddress + input)];
    const int rangeCode = config & 0x0F;
    // The low four bits can reach 15, so the code is checked before it indexes kAnalogRanges; a
    // config byte of 0x12, for example, gives code 2.
    const bool current = rangeCode < kRangeCount && kAnalogRanges[rangeCode].Current;
    const uint8_t constant = config_[static_cast<size_t>(
        (current ? kCurrentConstantAddress : kVoltageConstantAddress) + input)];
    // An input that is not measured reads 0, so windows that read all six still get values.
    const bool measured = input < config_[kAinCountAddress];
    const std::optional<Reading> reading =
        MeasureInput(config, measured ? AnalogInput(input) : 0.0, constant);
    // With no reading, Data keeps its zeros and the status stays StatusOk.
    if (reading) reply.Data = EncodeValue(reading->Value, reading->Decimals);
    return reply;
}

void ModuleModel::SetAnalogInput(int input, double value) {
    inputs_.SetAnalog(input, ConstantSignal(value));
}

void ModuleModel::SetAnalogInput(int input, const AnalogSignal& signal) {
    inputs_.SetAnalog(input, signal);
}

double ModuleModel::AnalogInput(int input) const {
    return inputs_.Analog(input);
}

void ModuleModel::SetDigitalInputs(uint32_t physical) {
    inputs_.SetDigitalWord(physical);
    inputs_.SetDigitalMotion(DigitalMotion::None, 1);
}

// Worked out on each call, so a changed negation byte flips the terminal at once, without a new
// WriteChannel.
uint32_t ModuleModel::DigitalOutputs() const {
    return outputWord_ ^ ConfigWord(kDoutNegationAddress);
}

void ModuleModel::SetStatusBits(uint32_t bits) {
    status_ |= bits;
}

uint8_t ModuleModel::ConfigByte(uint8_t address) const {
    return address < kConfigMemorySize ? config_[address] : 0;
}

void ModuleModel::SetConfigByte(uint8_t address, uint8_t value) {
    if (address < kConfigMemorySize) config_[address] = value;
}

// A new address or speed in the memory waits for Restart; until then the module answers under the
// old ones.
void ModuleModel::SetConfigMemory(const std::array<uint8_t, kConfigMemorySize>& memory) {
    config_ = memory;
}

void ModuleModel::SetIdentity(const std::string& name, const std::string& version) {
    name_ = Padded(name, 8);
    version_ = Padded(version, 4);
}

}  // namespace sim
