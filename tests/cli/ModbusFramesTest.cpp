// The gateway's framing of a Modbus TCP stream: whole requests however the bytes arrive, and
// a stream that no request can be refused from its first telling bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gateway/ModbusFrames.h"

namespace {

using ctl::ModbusFrameBuffer;
using Bytes = std::vector<uint8_t>;
using Next = ModbusFrameBuffer::Next;

// Read input registers 0-1, transaction `t`.
Bytes ReadRequest(uint8_t t) {
    // Transaction, protocol 0, length, unit, function 4, first register and count, with the high
    // byte first. The length counts what follows it: 12 bytes in all less the first 6 gives 6.
    return {0, t, 0, 0, 0, 6, 1, 4, 0, 0, 0, 2};
}

// Feeds `bytes` in pieces of `piece`, collecting each whole frame; the last verdict is returned.
Next Feed(ModbusFrameBuffer& buffer, const Bytes& bytes, std::size_t piece,
          std::vector<Bytes>& frames) {
    Next next = Next::Incomplete;
    // The step is made in the body, by the number of bytes the buffer had room for. Each pass
    // needs some space left, as a count of 0 would never move on.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t count = std::min({piece, bytes.size() - at, buffer.SpaceLeft()});
        std::memcpy(buffer.Space(), bytes.data() + at, count);
        buffer.Took(count);
        at += count;
        // One piece can complete several frames, so the buffer is examined until it has no whole
        // one left. The frame is copied out before Consume gives up its bytes.
        while ((next = buffer.Examine()) == Next::Frame) {
            frames.emplace_back(buffer.Frame(), buffer.Frame() + buffer.FrameLength());
            buffer.Consume();
        }
        // Nothing more is fed after this verdict, as the start of a next frame can no longer be
        // told.
        if (next == Next::Malformed) return next;
    }
    return next;
}

TEST(ModbusFrames, WholeRequestsComeOutHoweverTheBytesArrive) {
    Bytes stream = ReadRequest(1);
    // Twelve coils need two data bytes, so the length is 9: unit, function, address, count, byte
    // count and those two.
    const Bytes coils = {0, 2, 0, 0, 0, 9, 1, 0x0F, 0, 8, 0, 12, 2, 0xFF, 0x0F};
    const Bytes unknown = {0, 3, 0, 0, 0, 4, 1, 0x2B, 0x0E, 1};
    const Bytes readWrite = {0, 4, 0, 0, 0, 15, 1, 0x17, 0, 0, 0, 1, 0, 0, 0, 2, 4, 1, 2, 3, 4};
    // Requests of the function code alone: the server's id, the exception status.
    const Bytes serverId = {0, 5, 0, 0, 0, 2, 1, 0x11};
    const Bytes exceptionStatus = {0, 6, 0, 0, 0, 2, 1, 0x07};
    for (const Bytes* b : {&coils, &unknown, &readWrite, &serverId, &exceptionStatus})
        stream.insert(stream.end(), b->begin(), b->end());
    // The stream is 74 bytes: pieces of 1 split every field, 7 and 13 cross frame borders, and 300
    // offers everything at once.
    for (std::size_t piece : {1u, 2u, 7u, 13u, 300u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ModbusFrameBuffer buffer;
        std::vector<Bytes> frames;
        // Incomplete is the verdict on the emptied buffer after the last frame, not a sign that
        // something is missing.
        EXPECT_EQ(Feed(buffer, stream, piece, frames), Next::Incomplete);
        ASSERT_EQ(frames.size(), 6u);
        EXPECT_EQ(frames[0], ReadRequest(1));
        EXPECT_EQ(frames[1], coils);
        EXPECT_EQ(frames[2], unknown);
        EXPECT_EQ(frames[3], readWrite);
        EXPECT_EQ(frames[4], serverId);
        EXPECT_EQ(frames[5], exceptionStatus);
        EXPECT_FALSE(buffer.Started());
    }
}

TEST(ModbusFrames, AStreamNoRequestCanBeIsToldAtOnce) {
    const struct {
        const char* what;
        // Several cases stop where the contradiction shows, without the rest of the frame. A
        // length of 0x0105 is 261, above the 254 a Modbus TCP frame allows. In the coil write,
        // length 9 leaves two data bytes while the byte count says 5.
        Bytes bytes;
    } cases[] = {
        {"another protocol identifier", {0, 1, 0x12, 0x34}},
        {"a length below unit and function", {0, 1, 0, 0, 0, 1, 1, 4}},
        {"a server id request with a byte more", {0, 1, 0, 0, 0, 3, 1, 0x11, 0}},
        {"a length above any frame", {0, 1, 0, 0, 0x01, 0x05, 1, 0x10}},
        {"a read whose header promises more", {0, 1, 0, 0, 0, 40, 1, 4}},
        {"a read whose header promises less", {0, 1, 0, 0, 0, 3, 1, 4}},
        {"a coil write whose byte count disagrees", {0, 1, 0, 0, 0, 9, 1, 0x0F, 0, 0, 0, 8, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModbusFrameBuffer buffer;
        std::vector<Bytes> frames;
        // Fed byte by byte, so the refusal has to come by the last byte listed, with no wait for
        // the length the header promises.
        EXPECT_EQ(Feed(buffer, c.bytes, 1, frames), Next::Malformed);
        EXPECT_TRUE(frames.empty());
    }
}

TEST(ModbusFrames, AHalfFrameIsHeldAndStartsItsDeadline) {
    ModbusFrameBuffer buffer;
    std::vector<Bytes> frames;
    const Bytes request = ReadRequest(9);
    // Five bytes end inside the length field, so not even the size of the frame is known yet.
    EXPECT_EQ(Feed(buffer, Bytes(request.begin(), request.begin() + 5), 5, frames),
              Next::Incomplete);
    EXPECT_TRUE(buffer.Started());
    // The same buffer goes on from the held bytes. The other seven arrive as 5 and 2, and the
    // frame must equal the request sent whole.
    EXPECT_EQ(Feed(buffer, Bytes(request.begin() + 5, request.end()), 5, frames), Next::Incomplete);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], request);
}

}  // namespace
