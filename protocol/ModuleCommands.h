#pragma once
// The module's commands, as a request names them, and its channels. The program, the
// interface libraries and the virtual module all speak these numbers.
#include <cstdint>

enum : uint8_t {
    ReadChannel = 0,
    WriteChannel = 1,
    ReadStatus = 100,
    ClearStatus = 101,
    ReadConfig = 102,
    WriteConfig = 103,
    ReadIdentity = 200,
};
constexpr uint8_t kDigitalChannel = 64;  // the 32 digital inputs or outputs
constexpr int kSignalCount = 32;

// The 32-bit signal words of the digital channel: bit k of B(n+1) is signal 8n+k.
constexpr uint32_t SignalWordFromBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    return static_cast<uint32_t>(b1) | static_cast<uint32_t>(b2) << 8 |
           static_cast<uint32_t>(b3) << 16 | static_cast<uint32_t>(b4) << 24;
}
// n = 0 for B1 up to 3 for B4; 0 for any other n.
constexpr uint8_t SignalWordByte(uint32_t word, int n) {
    return n < 0 || n > 3 ? 0 : static_cast<uint8_t>(word >> (8 * n));
}
