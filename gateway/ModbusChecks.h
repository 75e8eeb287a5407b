#pragma once
// What the protocol answers a request before it is carried out, built by us so that an
// exception is never a sleep or a flush of the client's next requests: the checks in the
// protocol's order (the function code, then the quantity and byte count, then the address
// range, then a coil's value), and the exception reply itself.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ctl {

// The function codes the gateway carries out or checks.
constexpr uint8_t kReadCoils = 0x01;
constexpr uint8_t kReadDiscreteInputs = 0x02;
constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr uint8_t kReadInputRegisters = 0x04;
constexpr uint8_t kWriteCoil = 0x05;
constexpr uint8_t kWriteRegister = 0x06;
constexpr uint8_t kWriteCoils = 0x0F;
constexpr uint8_t kWriteRegisters = 0x10;
constexpr uint8_t kMaskWriteRegister = 0x16;
constexpr uint8_t kReadWriteRegisters = 0x17;
constexpr uint8_t kEncapsulated = 0x2B;
constexpr uint8_t kReadDeviceIdentification = 0x0E;  // the MEI type of kEncapsulated

// Exception codes.
constexpr uint8_t kIllegalFunction = 0x01;
constexpr uint8_t kIllegalDataAddress = 0x02;
constexpr uint8_t kIllegalDataValue = 0x03;
constexpr uint8_t kServerDeviceFailure = 0x04;
constexpr uint8_t kServerDeviceBusy = 0x06;
constexpr uint8_t kGatewayTargetFailed = 0x0B;

// The exception the request `pdu` (function code first, `length` bytes) gets before it is
// carried out; 0 when it may be. The gateway offers reading coils, discrete inputs, input
// registers and the same registers as holding registers, Read Device Identification, and, when
// `writable`, writing coils and the output word's two holding registers; a write to any other
// register is outside the map.
uint8_t RequestException(const uint8_t* pdu, std::size_t length, bool writable);

// The exception reply to `query` (its MBAP header and function code): the same transaction
// and unit, the function code 0x80 | (code & 0x7F) and `exception`.
std::array<uint8_t, 9> ExceptionReply(const uint8_t* query, uint8_t exception);

}  // namespace ctl
