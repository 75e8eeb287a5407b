/*
 * Judges a Modbus request from its bytes alone, before anything is carried out, and builds the
 * reply that refuses it. RequestException picks a check by function code and returns the first
 * exception that applies, or 0. Reads and multiple writes share two helpers, which test lengths
 * and quantities before the address range, so a request wrong in both ways gets the data value
 * exception. ExceptionReply then wraps a code in a complete frame.
 */
#include "gateway/ModbusChecks.h"

#include "gateway/ModbusFrames.h"
#include "gateway/ModbusMap.h"

namespace ctl {

namespace {

// The protocol's largest quantities.
constexpr uint32_t kMaxReadBits = 0x7D0;
constexpr uint32_t kMaxReadRegisters = 0x7D;
constexpr uint32_t kMaxWriteBits = 0x7B0;
constexpr uint32_t kMaxWriteRegisters = 0x7B;
// Limits the write half of a combined request; its read half is held to kMaxReadRegisters.
constexpr uint32_t kMaxReadWriteRegisters = 0x79;

// A read of `quantity` from `first` of a table of `size`: the quantity first, then the range.
uint8_t ReadCheck(const uint8_t* pdu, std::size_t length, uint32_t maxQuantity, uint32_t size) {
    if (length != 5) return kIllegalDataValue;
    const uint32_t first = ModbusWord(pdu + 1);
    const uint32_t quantity = ModbusWord(pdu + 3);
    if (quantity == 0 || quantity > maxQuantity) return kIllegalDataValue;
    // Both come from 16-bit words, so the 32-bit sum cannot wrap. A range may end exactly at the
    // table's size.
    return first + quantity > size ? kIllegalDataAddress : 0;
}

// A write of `quantity` units carried in a byte count: the quantity and byte count, then the
// range.
uint8_t WriteManyCheck(const uint8_t* pdu, std::size_t length, uint32_t maxQuantity,
                       uint32_t bytesFor, uint32_t size) {
    // Six bytes are needed before the byte count in pdu[5] can be read.
    if (length < 6) return kIllegalDataValue;
    const uint32_t first = ModbusWord(pdu + 1);
    const uint32_t quantity = ModbusWord(pdu + 3);
    const uint32_t count = pdu[5];
    // The byte count must fit both the quantity and the bytes present: ten coils need (10 + 7) / 8
    // = 2 data bytes, so the PDU is 8 long.
    if (quantity == 0 || quantity > maxQuantity || count != bytesFor ||
        length != 6 + static_cast<std::size_t>(count))
        return kIllegalDataValue;
    return first + quantity > size ? kIllegalDataAddress : 0;
}

}  // namespace

uint8_t RequestException(const uint8_t* pdu, std::size_t length, bool writable) {
    if (length == 0) return kIllegalFunction;
    const uint8_t function = pdu[0];
    const bool write = function == kWriteCoil || function == kWriteCoils ||
                       function == kWriteRegister || function == kWriteRegisters ||
                       function == kMaskWriteRegister || function == kReadWriteRegisters;
    // Without write access these functions are answered as if they did not exist, whatever the
    // rest of the request holds.
    if (write && !writable) return kIllegalFunction;
    switch (function) {
        case kReadCoils:
            return ReadCheck(pdu, length, kMaxReadBits, kCoilCount);
        case kReadDiscreteInputs:
            return ReadCheck(pdu, length, kMaxReadBits, kDiscreteInputCount);
        case kReadInputRegisters:
            return ReadCheck(pdu, length, kMaxReadRegisters, kInputRegisterCount);
        case kReadHoldingRegisters:  // the input registers again, for drivers that read only these
            return ReadCheck(pdu, length, kMaxReadRegisters, kInputRegisterCount);
        case kWriteCoil: {
            if (length != 5) return kIllegalDataValue;
            const uint32_t value = ModbusWord(pdu + 3);
            // Only the two values for off and on are accepted. This comes ahead of the address, so
            // a wrong value at an address past the table gets the data value exception.
            if (value != 0x0000 && value != 0xFF00) return kIllegalDataValue;
            return ModbusWord(pdu + 1) >= kCoilCount ? kIllegalDataAddress : 0;
        }
        case kWriteCoils: {
            // A PDU too short to hold a quantity counts as 0 here; WriteManyCheck then refuses it
            // by its length.
            const uint32_t quantity = length >= 5 ? ModbusWord(pdu + 3) : 0;
            return WriteManyCheck(pdu, length, kMaxWriteBits, (quantity + 7) / 8, kCoilCount);
        }
        case kWriteRegister: {
            // Of the holding registers only the output word's two can be written.
            if (length != 5) return kIllegalDataValue;
            const uint32_t address = ModbusWord(pdu + 1);
            return address == kRegDout || address == kRegDout + 1u ? 0 : kIllegalDataAddress;
        }
        case kWriteRegisters: {
            const uint32_t quantity = length >= 5 ? ModbusWord(pdu + 3) : 0;
            const uint8_t refused =
                WriteManyCheck(pdu, length, kMaxWriteRegisters, 2 * quantity, kInputRegisterCount);
            if (refused != 0) return refused;
            const uint32_t first = ModbusWord(pdu + 1);
            // The general check allows the whole register table; this narrows it to the output
            // word, so one register at either address passes, or both from kRegDout.
            return first >= kRegDout && first + quantity <= kRegDout + 2u ? 0 : kIllegalDataAddress;
        }
        // No register can be written this way, so even a well-formed request ends in the address
        // exception.
        case kMaskWriteRegister:
            return length != 7 ? kIllegalDataValue : kIllegalDataAddress;
        case kReadWriteRegisters: {
            if (length < 10) return kIllegalDataValue;
            const uint32_t readQuantity = ModbusWord(pdu + 3);
            const uint32_t writeQuantity = ModbusWord(pdu + 7);
            // The form is still checked in full, so that a malformed request gets the data value
            // exception and only a well-formed one the address exception.
            if (readQuantity == 0 || readQuantity > kMaxReadRegisters || writeQuantity == 0 ||
                writeQuantity > kMaxReadWriteRegisters || pdu[9] != 2 * writeQuantity ||
                length != 10 + static_cast<std::size_t>(pdu[9]))
                return kIllegalDataValue;
            return kIllegalDataAddress;
        }
        case kEncapsulated: {
            if (length < 2 || pdu[1] != kReadDeviceIdentification) return kIllegalFunction;
            if (length != 4 || pdu[2] < 0x01 || pdu[2] > 0x04) return kIllegalDataValue;
            return 0;
        }
        default:
            return kIllegalFunction;
    }
}

std::array<uint8_t, 9> ExceptionReply(const uint8_t* query, uint8_t exception) {
    // Bytes 0 and 1 repeat the transaction, the protocol identifier is 0, and the length 3 counts
    // the unit, function and exception bytes. A refused function 0x05 comes back as 0x85. The
    // query must hold its header and function code.
    return {query[0], query[1], 0,        0,
            0,        3,        query[6], static_cast<uint8_t>(0x80 | (query[kMbapHeader] & 0x7F)),
            exception};
}

}  // namespace ctl
