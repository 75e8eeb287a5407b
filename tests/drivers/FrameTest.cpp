// The frame codec: CRC, request and reply frames, UDP datagrams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/Crc.h"
#include "drivers/Frame.h"

using namespace drivers;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

template <typename Container>
std::vector<uint8_t> ToVector(const Container& c) {
    return std::vector<uint8_t>(c.begin(), c.end());
}

}  // namespace

TEST(Crc16, MatchesTheCheckValuesOfTheModbusVariant) {
    const std::string check = "123456789";
    EXPECT_EQ(0x4B37, Crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()));
    EXPECT_EQ(0xFFFF, Crc16(nullptr, 0));
    const std::vector<uint8_t> readHolding = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
    EXPECT_EQ(0xCDC5, Crc16(readHolding.data(), readHolding.size()));
}

TEST(FrameCodec, EncodesRequestsByteForByte) {
    RequestFrame request;
    request.Address = 0x01;
    request.Command = 102;
    request.Channel = 0;
    request.B = {0, 62, 62, 0, 0};
    const RequestBytes bytes = EncodeRequest(request);
    const std::vector<uint8_t> body = Bytes({0xA5, 0x01, 102, 0, 0, 62, 62, 0, 0});
    EXPECT_EQ(body, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9));
    const uint16_t crc = Crc16(body.data(), body.size());
    EXPECT_EQ(crc & 0xFF, bytes[9]);
    EXPECT_EQ(crc >> 8, bytes[10]);
}

TEST(FrameCodec, EncodesRepliesByteForByte) {
    ReplyFrame reply;
    reply.Address = 0xFE;
    reply.Status = 0;
    reply.Extra = 0x33;
    reply.Data = {0x10, 0x27, 0x80, 3};
    const ReplyBytes bytes = EncodeReply(reply);
    const std::vector<uint8_t> body = Bytes({0x5A, 0xFE, 0, 0x33, 0x10, 0x27, 0x80, 3});
    EXPECT_EQ(body, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
    const uint16_t crc = Crc16(body.data(), body.size());
    EXPECT_EQ(crc & 0xFF, bytes[8]);
    EXPECT_EQ(crc >> 8, bytes[9]);
}

TEST(FrameCodec, GoodFramesComeBackUnchanged) {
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
        decoded.Extra = static_cast<uint8_t>(reply.Extra + 1);
        ASSERT_EQ(FrameError::None, DecodeReply(bytes.data(), bytes.size(), decoded));
        EXPECT_EQ(reply, decoded);
    }
}

TEST(FrameCodec, RejectsMalformedFramesWithTheirOwnOutcome) {
    const std::vector<uint8_t> request = ToVector(EncodeRequest({7, 0, 3, {1, 2, 3, 4, 5}}));
    const std::vector<uint8_t> reply = ToVector(EncodeReply({7, 0, 9, {1, 2, 3, 4}}));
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
    const Case cases[] = {
        {"empty request", false, {}, FrameError::WrongLength},
        {"request one byte short", false, cut(request, 10), FrameError::WrongLength},
        {"request with one byte more", false, longer(request), FrameError::WrongLength},
        {"reply sent as request", false, reply, FrameError::WrongLength},
        {"request with the reply's start byte", false, with(request, 0, kReplyStart),
         FrameError::WrongStart},
        {"request with a zero start byte", false, with(request, 0, 0), FrameError::WrongStart},
        {"request with a wrong CRC low byte", false, with(request, 9, request[9] ^ 1),
         FrameError::BadCrc},
        {"request with a wrong CRC high byte", false, with(request, 10, request[10] ^ 0x80),
         FrameError::BadCrc},
        {"empty reply", true, {}, FrameError::WrongLength},
        {"reply of the start byte only", true, cut(reply, 1), FrameError::WrongLength},
        {"reply one byte short", true, cut(reply, 9), FrameError::WrongLength},
        {"reply with one byte more", true, longer(reply), FrameError::WrongLength},
        {"request sent as reply", true, request, FrameError::WrongLength},
        {"reply with the request's start byte", true, with(reply, 0, kRequestStart),
         FrameError::WrongStart},
        {"reply with a wrong CRC", true, with(reply, 8, reply[8] ^ 0xFF), FrameError::BadCrc},
        {"reply with a changed data byte", true, with(reply, 5, reply[5] + 1), FrameError::BadCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.isReply) {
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

TEST(FrameCodec, EveryFlippedBitOfAFrameIsDetected) {
    const std::vector<uint8_t> request = ToVector(EncodeRequest({1, 200, 1, {0, 0, 0, 0, 0}}));
    const std::vector<uint8_t> reply = ToVector(EncodeReply({1, 0, 0, {'R', 'Q', '-', '2'}}));
    for (size_t index = 0; index < request.size(); ++index) {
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
    const RequestDatagram datagram = EncodeRequestDatagram(0x1234, request);
    EXPECT_EQ(0x34, datagram[0]);
    EXPECT_EQ(0x12, datagram[1]);
    EXPECT_EQ(ToVector(EncodeRequest(request)),
              std::vector<uint8_t>(datagram.begin() + 2, datagram.end()));

    uint16_t number = 0;
    RequestFrame decoded;
    ASSERT_EQ(FrameError::None,
              DecodeRequestDatagram(datagram.data(), datagram.size(), number, decoded));
    EXPECT_EQ(0x1234, number);
    EXPECT_EQ(request, decoded);

    for (uint16_t transaction : {0, 1, 0xFF, 0x100, 0xFFFF}) {
        const ReplyFrame reply{3, 0, 1, {9, 8, 7, 6}};
        const ReplyDatagram bytes = EncodeReplyDatagram(transaction, reply);
        ReplyFrame out;
        ASSERT_EQ(FrameError::None, DecodeReplyDatagram(bytes.data(), bytes.size(), number, out));
        EXPECT_EQ(transaction, number);
        EXPECT_EQ(reply, out);
    }
}

TEST(Datagram, RejectsBadDatagramsButStillReadsTheirNumber) {
    const ReplyDatagram good = EncodeReplyDatagram(0xBEEF, {1, 0, 0, {1, 2, 3, 4}});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        FrameError expected;
        bool hasNumber;
    };
    std::vector<uint8_t> badCrc = ToVector(good);
    badCrc[6] ^= 0x10;
    std::vector<uint8_t> noFrame(good.begin(), good.begin() + 2);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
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
        uint16_t number = 7;
        ReplyFrame out;
        EXPECT_EQ(c.expected, DecodeReplyDatagram(c.bytes.data(), c.bytes.size(), number, out));
        if (c.hasNumber) {
            EXPECT_EQ(c.bytes[0] | (c.bytes[1] << 8), number);
        } else {
            EXPECT_EQ(7, number);
        }
    }
}
