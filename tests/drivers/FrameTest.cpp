// The frame codec: CRC, request and reply frames, UDP datagrams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/Crc.h"
#include "drivers/Frame.h"

using namespace drivers;

namespace {

// Takes ints so that the tables can list plain hex values without a cast each; only the low 8 bits
// of a value are kept.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// Turns the codec's own containers into vectors, so that one EXPECT_EQ compares length and content
// with the expected bytes.
template <typename Container>
std::vector<uint8_t> ToVector(const Container& c) {
    return std::vector<uint8_t>(c.begin(), c.end());
}

}  // namespace

// Values worked out apart from the code under test: the published check value of the
// CRC-16/MODBUS variant, published message examples of that variant, and frames of our own
// bus whose CRC was worked out by hand (bit by bit, low byte first on the wire).
TEST(Crc16, MatchesValuesWorkedOutIndependently) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint16_t crc;
    };
    const std::string check = "123456789";
    // The empty case also pins down that a length of zero reads no data and leaves the CRC at its
    // starting value. The CRC is compared here as a number; sent low byte first, 0xCDC5 would go
    // out as C5 CD.
    const Case cases[] = {
        {"check value of \"123456789\"", std::vector<uint8_t>(check.begin(), check.end()), 0x4B37},
        {"nothing: the initial value", {}, 0xFFFF},
        {"read 10 registers of station 1", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}), 0xCDC5},
        {"read 1 input register of station 1", Bytes({0x01, 0x04, 0x00, 0x00, 0x00, 0x01}), 0xCA31},
        {"read 3 registers from 0x6B of station 17", Bytes({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}),
         0x8776},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.crc, Crc16(c.bytes.data(), c.bytes.size())) << c.name;
    }
}

// Both directions are checked against literal bytes. A mistake made alike in encoder and decoder
// would pass a round trip but fails here.
TEST(FrameCodec, EncodesAndDecodesFramesWorkedOutByHand) {
    struct RequestCase {
        const char* name;
        RequestFrame frame;
        uint8_t tag;
        std::vector<uint8_t> bytes;
    };
    // The twelve bytes are start, tag, address, command, the frame's third field, the five bytes
    // of B, and the CRC. In the first case 102 goes out as 66 and 62 as 3E, and the CRC 0x7ACC
    // ends the frame as CC 7A.
    const RequestCase requests[] = {
        {"ReadConfig of address 62, tag 0x3C",
         {0x01, 102, 0, {0, 62, 62, 0, 0}},
         0x3C,
         Bytes({0xA5, 0x3C, 0x01, 0x66, 0x00, 0x00, 0x3E, 0x3E, 0x00, 0x00, 0xCC, 0x7A})},
        {"ReadChannel 64 of module 127, tag 0xFF",
         {0x7F, 100, 64, {0, 0, 0, 0, 0}},
         0xFF,
         Bytes({0xA5, 0xFF, 0x7F, 0x64, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4F, 0x03})},
    };
    for (const RequestCase& c : requests) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, ToVector(EncodeRequest(c.frame, c.tag)));
        RequestFrame decoded;
        uint8_t tag = 0;
        // An ASSERT, since after a failed decode the comparisons below would say nothing about the
        // fields.
        ASSERT_EQ(FrameError::None, DecodeRequest(c.bytes.data(), c.bytes.size(), decoded, &tag));
        EXPECT_EQ(c.frame, decoded);
        EXPECT_EQ(c.tag, tag);
    }
    struct ReplyCase {
        const char* name;
        ReplyFrame frame;
        // The tag and command of the request being answered are not part of ReplyFrame, so they
        // travel through the codec beside it.
        Echo echo;
        std::vector<uint8_t> bytes;
    };
    // The reply has the same length as the request: start, tag, address, echoed command, status,
    // one further byte, four data bytes and the CRC. In the second case the command 100 shows up
    // as 64, followed by the status 02 and then FF.
    const ReplyCase replies[] = {
        {"ReadConfig answered: byte 4 at address 62",
         {0x01, 0, 0x07, {62, 62, 0x04, 0}},
         {0x3C, 102},
         Bytes({0x5A, 0x3C, 0x01, 0x66, 0x00, 0x07, 0x3E, 0x3E, 0x04, 0x00, 0x4E, 0x89})},
        {"ReadChannel refused with status 2",
         {0x7F, 2, 0xFF, {0, 0, 0, 0}},
         {0xFF, 100},
         Bytes({0x5A, 0xFF, 0x7F, 0x64, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x61, 0xC6})},
    };
    for (const ReplyCase& c : replies) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, ToVector(EncodeReply(c.frame, c.echo)));
        ReplyFrame decoded;
        Echo echo;
        ASSERT_EQ(FrameError::None, DecodeReply(c.bytes.data(), c.bytes.size(), decoded, &echo));
        EXPECT_EQ(c.frame, decoded);
        EXPECT_EQ(c.echo, echo);
    }
}

TEST(FrameCodec, GoodFramesComeBackUnchanged) {
    // The values include both start bytes inside the fields: the frame has a fixed length and no
    // escaping, so A5 or 5A must pass as ordinary data. The empty braces try a default frame.
    const RequestFrame requests[] = {
        {},
        {1, 0, 5, {0, 0, 0, 0, 0}},
        {255, 200, 2, {0x7F, 0, 0, 0, 0}},
        {0xA5, 0xA5, 0xA5, {0xA5, 0x5A, 0xFF, 0x00, 0x80}},
        {17, 103, 0, {0, 63, 63, 9, 9}},
    };
    for (const RequestFrame& request : requests) {
        const RequestBytes bytes = EncodeRequest(request);
        RequestFrame decoded;
        // Makes the target differ from the expected frame beforehand, so a decoder that reports
        // None without filling it in is caught. An address of 255 wraps to 0, which still differs.
        decoded.Address = static_cast<uint8_t>(request.Address + 1);
        ASSERT_EQ(FrameError::None, DecodeRequest(bytes.data(), bytes.size(), decoded));
        EXPECT_EQ(request, decoded);
    }
    const ReplyFrame replies[] = {
        {},
        {1, 0, 0x41, {0x41, 0x42, 0x43, 0x44}},
        {255, 3, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x5A, 0x5A, 0x5A, {0x5A, 0xA5, 0, 1}},
    };
    for (const ReplyFrame& reply : replies) {
        const ReplyBytes bytes = EncodeReply(reply);
        ReplyFrame decoded;
        // The same precaution for replies: one field starts out wrong, and 0xFF wraps to 0.
        decoded.Extra = static_cast<uint8_t>(reply.Extra + 1);
        ASSERT_EQ(FrameError::None, DecodeReply(bytes.data(), bytes.size(), decoded));
        EXPECT_EQ(reply, decoded);
    }
}

// Each case starts from one good frame and spoils one thing, so the outcome can be traced to that
// change. No CRC is recomputed after a change.
TEST(FrameCodec, RejectsMalformedFramesWithTheirOwnOutcome) {
    const std::vector<uint8_t> request = ToVector(EncodeRequest({7, 0, 3, {1, 2, 3, 4, 5}}, 0x41));
    const std::vector<uint8_t> reply = ToVector(EncodeReply({7, 0, 9, {1, 2, 3, 4}}, {0x41, 0}));
    // The helpers take the vector by value, so the good frame they start from stays intact for the
    // next case.
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto longer = [](std::vector<uint8_t> bytes) {
        bytes.push_back(0);
        return bytes;
    };
    auto with = [](std::vector<uint8_t> bytes, size_t index, uint8_t value) {
        bytes[index] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        bool isReply;
        std::vector<uint8_t> bytes;
        FrameError expected;
    };
    // Requests and replies are equally long, so one sent as the other passes the length check and
    // is told apart by its start byte. A changed tag or command gives BadCrc, which shows that the
    // CRC covers those bytes as well as the data.
    const Case cases[] = {
        {"empty request", false, {}, FrameError::WrongLength},
        {"request one byte short", false, cut(request, 11), FrameError::WrongLength},
        {"request with one byte more", false, longer(request), FrameError::WrongLength},
        {"reply sent as request", false, reply, FrameError::WrongStart},
        {"request with the reply's start byte", false, with(request, 0, kReplyStart),
         FrameError::WrongStart},
        {"request with a zero start byte", false, with(request, 0, 0), FrameError::WrongStart},
        {"request with a wrong CRC low byte", false, with(request, 10, request[10] ^ 1),
         FrameError::BadCrc},
        {"request with a wrong CRC high byte", false, with(request, 11, request[11] ^ 0x80),
         FrameError::BadCrc},
        {"request with another tag", false, with(request, 1, request[1] + 1), FrameError::BadCrc},
        {"empty reply", true, {}, FrameError::WrongLength},
        {"reply of the start byte only", true, cut(reply, 1), FrameError::WrongLength},
        {"reply one byte short", true, cut(reply, 11), FrameError::WrongLength},
        {"reply with one byte more", true, longer(reply), FrameError::WrongLength},
        {"request sent as reply", true, request, FrameError::WrongStart},
        {"reply with the request's start byte", true, with(reply, 0, kRequestStart),
         FrameError::WrongStart},
        {"reply with a wrong CRC", true, with(reply, 10, reply[10] ^ 0xFF), FrameError::BadCrc},
        {"reply with another command", true, with(reply, 3, reply[3] ^ 1), FrameError::BadCrc},
        {"reply with a changed data byte", true, with(reply, 5, reply[5] + 1), FrameError::BadCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.isReply) {
            // The fill of 42 shows whether a failed decode wrote anything: on an error the
            // caller's frame must keep its old content, not a half-decoded one.
            ReplyFrame untouched{42, 42, 42, {42, 42, 42, 42}};
            ReplyFrame out = untouched;
            EXPECT_EQ(c.expected, DecodeReply(c.bytes.data(), c.bytes.size(), out));
            EXPECT_EQ(untouched, out);
        } else {
            RequestFrame untouched{42, 42, 42, {42, 42, 42, 42, 42}};
            RequestFrame out = untouched;
            EXPECT_EQ(c.expected, DecodeRequest(c.bytes.data(), c.bytes.size(), out));
            EXPECT_EQ(untouched, out);
        }
    }
}

// Damage to byte 0 must be reported as WrongStart and damage anywhere else as BadCrc, including in
// the two CRC bytes themselves.
TEST(FrameCodec, EveryFlippedBitOfAFrameIsDetected) {
    const std::vector<uint8_t> request = ToVector(EncodeRequest({1, 200, 1, {0, 0, 0, 0, 0}}, 9));
    const std::vector<uint8_t> reply =
        ToVector(EncodeReply({1, 0, 0, {'R', 'Q', '-', '2'}}, {9, 200}));
    for (size_t index = 0; index < request.size(); ++index) {
        // Tries all 96 single-bit errors of the 12-byte request, and a 16-bit CRC detects every
        // one of them.
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> bad = request;
            bad[index] ^= static_cast<uint8_t>(1u << bit);
            RequestFrame out;
            EXPECT_EQ(index == 0 ? FrameError::WrongStart : FrameError::BadCrc,
                      DecodeRequest(bad.data(), bad.size(), out))
                << "request byte " << index << " bit " << bit;
        }
    }
    for (size_t index = 0; index < reply.size(); ++index) {
        // The masks flip the lowest bit, the highest bit, the whole byte and a mixed pattern. On
        // byte 0, 0xFF turns 5A into A5, the request's start byte, which a reply must refuse as
        // well. Errors confined to one byte are short enough for a 16-bit CRC to catch without
        // exception.
        for (uint8_t mask : {0x01, 0x80, 0xFF, 0x5A}) {
            std::vector<uint8_t> bad = reply;
            bad[index] ^= mask;
            ReplyFrame out;
            EXPECT_EQ(index == 0 ? FrameError::WrongStart : FrameError::BadCrc,
                      DecodeReply(bad.data(), bad.size(), out))
                << "reply byte " << index << " mask " << int(mask);
        }
    }
}

TEST(Datagram, CarriesTheTransactionNumberLittleEndianBeforeTheFrame) {
    const RequestFrame request{3, 0, 64, {0, 0, 0, 0, 0}};
    // Two number bytes and then the 12-byte frame, so the frame starts at index 2. It must equal
    // what EncodeRequest gives on its own: the number is put in front and changes nothing in the
    // frame, its CRC included.
    const RequestDatagram datagram = EncodeRequestDatagram(0x1234, request, 0x77);
    EXPECT_EQ(0x34, datagram[0]);
    EXPECT_EQ(0x12, datagram[1]);
    EXPECT_EQ(ToVector(EncodeRequest(request, 0x77)),
              std::vector<uint8_t>(datagram.begin() + 2, datagram.end()));

    uint16_t number = 0;
    uint8_t tag = 0;
    RequestFrame decoded;
    ASSERT_EQ(FrameError::None,
              DecodeRequestDatagram(datagram.data(), datagram.size(), number, decoded, &tag));
    EXPECT_EQ(0x1234, number);
    EXPECT_EQ(0x77, tag);
    EXPECT_EQ(request, decoded);

    // Covers both ends of the range and the step from one byte to two (0xFF, 0x100), where swapped
    // bytes would show. Each value differs from the one before, so a `number` left over from the
    // last round cannot pass.
    for (uint16_t transaction : {0, 1, 0xFF, 0x100, 0xFFFF}) {
        const ReplyFrame reply{3, 0, 1, {9, 8, 7, 6}};
        // The tag has only 8 bits, so it keeps the low byte of the number: 0x100 gives 0 and
        // 0xFFFF gives 0xFF.
        const Echo echo{static_cast<uint8_t>(transaction), 100};
        const ReplyDatagram bytes = EncodeReplyDatagram(transaction, reply, echo);
        ReplyFrame out;
        Echo echoed;
        ASSERT_EQ(FrameError::None,
                  DecodeReplyDatagram(bytes.data(), bytes.size(), number, out, &echoed));
        EXPECT_EQ(transaction, number);
        EXPECT_EQ(reply, out);
        EXPECT_EQ(echo, echoed);
    }
}

// The number is read as soon as two bytes are there, before the frame is judged, so a caller can
// still tell which request a damaged reply belongs to.
TEST(Datagram, RejectsBadDatagramsButStillReadsTheirNumber) {
    const ReplyDatagram good = EncodeReplyDatagram(0xBEEF, {1, 0, 0, {1, 2, 3, 4}});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        FrameError expected;
        bool hasNumber;
    };
    std::vector<uint8_t> badCrc = ToVector(good);
    // Index 6 is byte 4 of the frame, the status, as the frame starts after the two number bytes.
    badCrc[6] ^= 0x10;
    std::vector<uint8_t> noFrame(good.begin(), good.begin() + 2);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    // The decoder cannot know that the number is absent: it takes the first two of these 12 bytes
    // for it and finds 10 left for the frame, hence WrongLength with a number.
    std::vector<uint8_t> bareFrame(good.begin() + 2, good.end());
    const Case cases[] = {
        {"empty", {}, FrameError::WrongLength, false},
        {"one byte", {0xEF}, FrameError::WrongLength, false},
        {"number only", noFrame, FrameError::WrongLength, true},
        {"truncated frame", truncated, FrameError::WrongLength, true},
        {"frame without number", bareFrame, FrameError::WrongLength, true},
        {"bad CRC", badCrc, FrameError::BadCrc, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // None of the cases carries the number 7, so finding it unchanged means the decoder wrote
        // nothing.
        uint16_t number = 7;
        ReplyFrame out;
        EXPECT_EQ(c.expected, DecodeReplyDatagram(c.bytes.data(), c.bytes.size(), number, out));
        if (c.hasNumber) {
            // Worked out from the bytes of the case, since the frame without a number yields its
            // own first two bytes. For the others EF BE gives 0xBEEF.
            EXPECT_EQ(c.bytes[0] | (c.bytes[1] << 8), number);
        } else {
            EXPECT_EQ(7, number);
        }
    }
}
