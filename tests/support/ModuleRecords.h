#pragma once
// The request records a module receives, as tests expect them, and their form in failure
// messages.
#include <array>
#include <cstdint>
#include <ostream>

#include "link/Txxx417.h"
#include "sim/ModuleModel.h"

namespace test_support {

constexpr uint8_t kModuleAddress = 1;  // the factory address of the module model

inline sim::Request Record(uint8_t command, uint8_t channel, std::array<uint8_t, 5> b = {},
                           uint8_t address = kModuleAddress) {
    return {address, command, channel, b};
}
// ReadConfig and WriteConfig name the configuration address in B1 and B2, the byte in B3
// and B4.
inline sim::Request ReadConfigRecord(uint8_t address, uint8_t module = kModuleAddress) {
    return Record(ReadConfig, 0, {0, address, address, 0, 0}, module);
}
inline sim::Request WriteConfigRecord(uint8_t address, uint8_t value,
                                      uint8_t module = kModuleAddress) {
    return Record(WriteConfig, 0, {0, address, address, value, value}, module);
}

}  // namespace test_support

namespace drivers {
// Readable records in failure messages (sim::Request is this frame).
inline void PrintTo(const RequestFrame& r, std::ostream* out) {
    *out << "{addr " << int(r.Address) << ", cmd " << int(r.Command) << ", ch " << int(r.Channel)
         << ", B " << int(r.B[0]) << ' ' << int(r.B[1]) << ' ' << int(r.B[2]) << ' ' << int(r.B[3])
         << ' ' << int(r.B[4]) << '}';
}
}  // namespace drivers
