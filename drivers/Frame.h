#pragma once
// The bus frames between an interface library and the module.
//
// Request, 12 bytes: 0xA5, tag, module address, command, channel, B0, B1, B2, B3, B4, CRC
// low, CRC high. Reply, 12 bytes: 0x5A, tag, module address, command, status (0 = done),
// extra byte (comes back as B0), data bytes 0-3 (come back as B1-B4), CRC low, CRC high.
// The CRC (Crc.h) covers every byte before it. The module answers only requests to its own
// address, and its reply repeats the tag and the command of the request (Echo), so that a
// late or stray reply is never taken for the answer to another request. The tag is a byte
// that changes with every request of a link.
//
// Over UDP every datagram is a 2-byte transaction number (little-endian) followed by one
// frame; the reply repeats the number of its request.
//
// On a serial line the frames follow each other in the byte stream; StreamDeframer finds
// them (the serial transport handles the reply deadline and the inter-byte timeout).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/FrameLayout.h"

namespace drivers {

constexpr uint8_t kRequestStart = kFrameRequestStart;
constexpr uint8_t kReplyStart = kFrameReplyStart;
constexpr size_t kRequestFrameSize = kFrameSize;
constexpr size_t kReplyFrameSize = kFrameSize;
constexpr size_t kTransactionSize = 2;
constexpr size_t kRequestDatagramSize = kTransactionSize + kRequestFrameSize;
constexpr size_t kReplyDatagramSize = kTransactionSize + kReplyFrameSize;

struct RequestFrame {
    uint8_t Address = 0;
    uint8_t Command = 0;
    uint8_t Channel = 0;
    std::array<uint8_t, 5> B{};  // B0-B4
    bool operator==(const RequestFrame& o) const {
        return Address == o.Address && Command == o.Command && Channel == o.Channel && B == o.B;
    }
};

struct ReplyFrame {
    uint8_t Address = 0;
    uint8_t Status = 0;
    uint8_t Extra = 0;
    std::array<uint8_t, 4> Data{};
    bool operator==(const ReplyFrame& o) const {
        return Address == o.Address && Status == o.Status && Extra == o.Extra && Data == o.Data;
    }
};

// What a reply repeats of its request.
struct Echo {
    uint8_t Tag = 0;
    uint8_t Command = 0;
    bool operator==(const Echo& o) const { return Tag == o.Tag && Command == o.Command; }
};

using RequestBytes = std::array<uint8_t, kRequestFrameSize>;
using ReplyBytes = std::array<uint8_t, kReplyFrameSize>;
using RequestDatagram = std::array<uint8_t, kRequestDatagramSize>;
using ReplyDatagram = std::array<uint8_t, kReplyDatagramSize>;

// Why a frame was rejected. The checks run in this order: length, start byte, CRC.
enum class FrameError {
    None,
    WrongLength,  // not exactly one frame (also: a datagram too short for its number)
    WrongStart,   // first byte is not the start byte of that direction
    BadCrc,
};

RequestBytes EncodeRequest(const RequestFrame& frame, uint8_t tag = 0);
ReplyBytes EncodeReply(const ReplyFrame& frame, Echo echo = {});
// `out` (and `tag` or `echo` when given) are written only when the result is
// FrameError::None.
FrameError DecodeRequest(const uint8_t* data, size_t size, RequestFrame& out,
                         uint8_t* tag = nullptr);
FrameError DecodeReply(const uint8_t* data, size_t size, ReplyFrame& out, Echo* echo = nullptr);

RequestDatagram EncodeRequestDatagram(uint16_t transaction, const RequestFrame& frame,
                                      uint8_t tag = 0);
ReplyDatagram EncodeReplyDatagram(uint16_t transaction, const ReplyFrame& frame, Echo echo = {});
// The 2-byte transaction number at the head of a datagram. ReadTransaction is false when
// the datagram is too short to hold one.
void WriteTransaction(uint16_t transaction, uint8_t* datagram);
bool ReadTransaction(const uint8_t* datagram, size_t size, uint16_t& transaction);

// The transaction number is read whenever the datagram holds one (also when the frame
// after it is rejected); `out` only when the result is FrameError::None.
FrameError DecodeRequestDatagram(const uint8_t* data, size_t size, uint16_t& transaction,
                                 RequestFrame& out, uint8_t* tag = nullptr);
FrameError DecodeReplyDatagram(const uint8_t* data, size_t size, uint16_t& transaction,
                               ReplyFrame& out, Echo* echo = nullptr);

// Collects fixed-size frames from a byte stream: bytes before a start byte are skipped,
// then frameSize bytes make one candidate frame, which the caller decodes.
class StreamDeframer {
  public:
    StreamDeframer(uint8_t startByte, size_t frameSize);

    // True when this byte completed a frame; Frame() then holds it until the next Feed.
    bool Feed(uint8_t byte);
    const std::vector<uint8_t>& Frame() const { return buffer_; }
    // A start byte was seen and the frame is not yet complete.
    bool Partial() const { return !complete_ && !buffer_.empty(); }
    // Bytes skipped while looking for a start byte since the last Reset.
    size_t Skipped() const { return skipped_; }
    // After a rejected frame: drop its start byte and look for the next start byte among
    // the bytes already collected, so a frame that began inside the bad one is not lost.
    void Resync();
    void Reset();

  private:
    uint8_t start_;
    size_t size_;
    std::vector<uint8_t> buffer_;
    bool complete_ = false;
    size_t skipped_ = 0;
};

}  // namespace drivers
