/*
 * Turns requests and replies into checksummed byte frames and back. The encoders fill the bytes
 * and close with PutCrc; the decoders pass through Check before they write a frame's fields. The
 * datagram forms put a transaction number before the same frame. StreamDeframer cuts a byte stream
 * into candidates by start byte and length alone, so the CRC is left to a decoder, and Resync
 * looks for another start inside a candidate that proved false.
 */
#include "drivers/Frame.h"

#include <algorithm>

#include "drivers/Crc.h"

namespace drivers {
namespace {

template <size_t N>
void PutCrc(std::array<uint8_t, N>& bytes) {
    const uint16_t crc = Crc16(bytes.data(), N - 2);
    // Low byte first, as Check reads it back: a CRC of 0x4B37 goes out as 0x37, 0x4B.
    bytes[N - 2] = static_cast<uint8_t>(crc & 0xFFu);
    bytes[N - 1] = static_cast<uint8_t>(crc >> 8);
}

FrameError Check(const uint8_t* data, size_t size, size_t expectedSize, uint8_t start) {
    // The length comes first, because the reads of the start byte and of the last two bytes rely
    // on it.
    if (data == nullptr || size != expectedSize) return FrameError::WrongLength;
    if (data[0] != start) return FrameError::WrongStart;
    const uint16_t crc = Crc16(data, size - 2);
    const uint16_t sent = static_cast<uint16_t>(data[size - 2] | (data[size - 1] << 8));
    return crc == sent ? FrameError::None : FrameError::BadCrc;
}

template <size_t N>
std::array<uint8_t, kTransactionSize + N> Prefix(uint16_t transaction,
                                                 const std::array<uint8_t, N>& frame) {
    std::array<uint8_t, kTransactionSize + N> datagram{};
    WriteTransaction(transaction, datagram.data());
    std::copy(frame.begin(), frame.end(), datagram.begin() + kTransactionSize);
    return datagram;
}

}  // namespace

void WriteTransaction(uint16_t transaction, uint8_t* datagram) {
    datagram[0] = static_cast<uint8_t>(transaction & 0xFFu);
    datagram[1] = static_cast<uint8_t>(transaction >> 8);
}

bool ReadTransaction(const uint8_t* datagram, size_t size, uint16_t& transaction) {
    if (datagram == nullptr || size < kTransactionSize) return false;
    transaction = static_cast<uint16_t>(datagram[0] | (datagram[1] << 8));
    return true;
}

RequestBytes EncodeRequest(const RequestFrame& frame, uint8_t tag) {
    RequestBytes bytes{kRequestStart, tag, frame.Address, frame.Command, frame.Channel};
    std::copy(frame.B.begin(), frame.B.end(), bytes.begin() + 5);
    PutCrc(bytes);
    return bytes;
}

// A reply frame holds no tag or command of its own, so those of the request come in through echo
// and go to bytes 1 and 3.
ReplyBytes EncodeReply(const ReplyFrame& frame, Echo echo) {
    ReplyBytes bytes{kReplyStart, echo.Tag, frame.Address, echo.Command, frame.Status, frame.Extra};
    std::copy(frame.Data.begin(), frame.Data.end(), bytes.begin() + 6);
    PutCrc(bytes);
    return bytes;
}

FrameError DecodeRequest(const uint8_t* data, size_t size, RequestFrame& out, uint8_t* tag) {
    const FrameError error = Check(data, size, kRequestFrameSize, kRequestStart);
    if (error != FrameError::None) return error;
    // Reached only with a good frame, so on an error neither out nor tag is changed.
    if (tag != nullptr) *tag = data[1];
    out.Address = data[2];
    out.Command = data[3];
    out.Channel = data[4];
    std::copy(data + 5, data + 10, out.B.begin());
    return FrameError::None;
}

FrameError DecodeReply(const uint8_t* data, size_t size, ReplyFrame& out, Echo* echo) {
    const FrameError error = Check(data, size, kReplyFrameSize, kReplyStart);
    if (error != FrameError::None) return error;
    if (echo != nullptr) *echo = Echo{data[1], data[3]};
    out.Address = data[2];
    out.Status = data[4];
    out.Extra = data[5];
    std::copy(data + 6, data + 10, out.Data.begin());
    return FrameError::None;
}

RequestDatagram EncodeRequestDatagram(uint16_t transaction, const RequestFrame& frame,
                                      uint8_t tag) {
    return Prefix(transaction, EncodeRequest(frame, tag));
}

ReplyDatagram EncodeReplyDatagram(uint16_t transaction, const ReplyFrame& frame, Echo echo) {
    return Prefix(transaction, EncodeReply(frame, echo));
}

FrameError DecodeRequestDatagram(const uint8_t* data, size_t size, uint16_t& transaction,
                                 RequestFrame& out, uint8_t* tag) {
    // This check also keeps the subtraction below from wrapping round on a short datagram. The
    // transaction is set even when the frame after it is then refused.
    if (!ReadTransaction(data, size, transaction)) return FrameError::WrongLength;
    return DecodeRequest(data + kTransactionSize, size - kTransactionSize, out, tag);
}

FrameError DecodeReplyDatagram(const uint8_t* data, size_t size, uint16_t& transaction,
                               ReplyFrame& out, Echo* echo) {
    if (!ReadTransaction(data, size, transaction)) return FrameError::WrongLength;
    return DecodeReply(data + kTransactionSize, size - kTransactionSize, out, echo);
}

// A size of 0 is raised to 1, since the buffer is compared after a byte is added and would never
// match 0.
StreamDeframer::StreamDeframer(uint8_t startByte, size_t frameSize)
    : start_(startByte), size_(frameSize < 1 ? 1 : frameSize) {
    buffer_.reserve(size_);
}

bool StreamDeframer::Feed(uint8_t byte) {
    // A complete frame stays in the buffer until the next byte arrives, so Resync can still search
    // it.
    if (complete_) {
        buffer_.clear();
        complete_ = false;
    }
    if (buffer_.empty() && byte != start_) {
        ++skipped_;
        return false;
    }
    buffer_.push_back(byte);
    complete_ = buffer_.size() == size_;
    return complete_;
}

void StreamDeframer::Resync() {
    if (buffer_.empty()) return;
    // The search starts at the second byte, as the first is the start being given up. With S for
    // the start byte, S a S b drops two bytes and keeps S b, which Feed goes on filling; with no
    // further S everything is dropped.
    const auto next = std::find(buffer_.begin() + 1, buffer_.end(), start_);
    skipped_ += static_cast<size_t>(next - buffer_.begin());
    buffer_.erase(buffer_.begin(), next);
    complete_ = false;
}

void StreamDeframer::Reset() {
    buffer_.clear();
    complete_ = false;
    // Unlike Resync, which adds to the count of skipped bytes, this starts it afresh.
    skipped_ = 0;
}

}  // namespace drivers
