#pragma once
// Cuts a Modbus TCP byte stream into whole requests, per connection, without waiting on it:
// a client that sends half a frame and stalls holds only its own connection, never the
// gateway's loop. A frame that no Modbus request can be is told at once, from its header and
// the function's own fields, so its connection is closed without waiting for bytes that
// would never make sense.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ctl {

// MBAP header: transaction, protocol, length (of unit and PDU), unit.
constexpr std::size_t kMbapHeader = 7;
// The largest Modbus TCP frame: the header's six bytes and 254 of unit and PDU.
constexpr std::size_t kMaxModbusFrame = 260;

// A 16-bit field of a Modbus frame: high byte first.
inline uint16_t ModbusWord(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

class ModbusFrameBuffer {
  public:
    enum class Next { Incomplete, Frame, Malformed };

    // Room for the bytes of the next read; never more than the frame being cut can still take.
    uint8_t* Space() { return bytes_.data() + held_; }
    std::size_t SpaceLeft() const { return bytes_.size() - held_; }
    // `count` bytes were read into Space().
    void Took(std::size_t count) { held_ += count; }

    // Frame: Frame()/FrameLength() hold one whole request until Consume(); Malformed: the
    // stream cannot be followed any further.
    Next Examine();
    const uint8_t* Frame() const { return bytes_.data(); }
    std::size_t FrameLength() const { return frameLength_; }
    void Consume();

    // Some bytes of a frame are held: its deadline runs.
    bool Started() const { return held_ > 0; }

  private:
    std::array<uint8_t, kMaxModbusFrame> bytes_{};
    std::size_t held_ = 0;
    std::size_t frameLength_ = 0;
};

}  // namespace ctl
