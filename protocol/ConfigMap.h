#pragma once
// Where each setting lives in the module's configuration memory: the one map that the
// program, rq270ctl and the virtual module share.
#include <cstdint>

enum : uint8_t {
    kAinConfigAddress = 0,  // 0-5: input i at 0 + i; range code in bits 0-3, percent in bit 4
    kAinCountAddress = 16,  // the number of inputs measured
    kVoltageConstantAddress = 20,  // 20-25: input i's calibration constant of the voltage ranges
    kCurrentConstantAddress = 26,  // 26-31: the same of the current ranges
    kDoutInitialAddress = 32,      // the outputs at power-on: byte g of the word at 32 + 3g
    kDinNegationAddress = 33,      // the inputs' negation: byte g at 33 + 3g
    kDoutNegationAddress = 34,     // the outputs' negation: byte g at 34 + 3g
    kBaudCodeAddress = 62,         // the speed's code, taken at the next start
    kModuleAddressAddress = 63,    // the bus address, taken at the next start
};
constexpr int kSignalWordStride = 3;
constexpr int kSignalWordBytes = 4;
constexpr int kConfigAddressCount = 64;  // the addresses 0-63 a request can name
