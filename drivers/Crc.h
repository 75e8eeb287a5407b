#pragma once
// CRC-16 of the bus frames: polynomial 0x8005 reflected (0xA001), initial value 0xFFFF, no
// final XOR (the common "MODBUS" variant; check value of "123456789" is 0x4B37).
#include <cstddef>
#include <cstdint>

namespace drivers {

uint16_t Crc16(const uint8_t* data, size_t size);

}  // namespace drivers
