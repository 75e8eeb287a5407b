#include "gateway/ModbusFrames.h"

#include <cstring>

namespace ctl {

namespace {

constexpr std::size_t kUnitAndFunction = 2;

// The length field (unit and PDU) that function `function` needs, when the bytes held tell it
// (0: not yet). Functions the gateway does not know keep the header's length; they get the
// "illegal function" exception.
std::size_t RequiredLength(const uint8_t* frame, std::size_t held, bool& known) {
    const uint8_t* pdu = frame + kMbapHeader;
    known = true;
    switch (pdu[0]) {
        case 0x01:  // read coils, discrete inputs, holding and input registers
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:  // write one coil, one register
        case 0x06:
            return 1 + 5;
        case 0x07:  // read exception status, report server id
        case 0x11:
            return 1 + 1;
        case 0x0F:  // write coils, registers: a byte count after address and quantity
        case 0x10:
            return held > kMbapHeader + 5 ? 1 + 6 + pdu[5] : 0;
        case 0x16:  // mask write register
            return 1 + 7;
        case 0x17:  // read and write registers
            return held > kMbapHeader + 9 ? 1 + 10 + pdu[9] : 0;
        default:
            known = false;
            return 0;
    }
}

}  // namespace

ModbusFrameBuffer::Next ModbusFrameBuffer::Examine() {
    if (held_ < kMbapHeader + 1) {
        // The protocol identifier is known before the rest.
        if (held_ >= 4 && ModbusWord(bytes_.data() + 2) != 0) return Next::Malformed;
        return Next::Incomplete;
    }
    const std::size_t length = ModbusWord(bytes_.data() + 4);
    if (ModbusWord(bytes_.data() + 2) != 0 || length < kUnitAndFunction ||
        length > kMaxModbusFrame - (kMbapHeader - 1))
        return Next::Malformed;
    bool known = false;
    const std::size_t required = RequiredLength(bytes_.data(), held_, known);
    if (known && required != 0 && required != length) return Next::Malformed;
    frameLength_ = kMbapHeader - 1 + length;
    if (held_ < frameLength_ || (known && required == 0)) return Next::Incomplete;
    return Next::Frame;
}

void ModbusFrameBuffer::Consume() {
    std::memmove(bytes_.data(), bytes_.data() + frameLength_, held_ - frameLength_);
    held_ -= frameLength_;
    frameLength_ = 0;
}

}  // namespace ctl
