// The serial transport and the protocol core on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "drivers/Protocol.h"
#include "drivers/ResultCodes.h"
#include "drivers/SerialTransport.h"
#include "tests/drivers/PtyPeer.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

// Short, so the cases that must wait for nothing do not take long; long enough for a loaded
// machine to answer the others.
constexpr int kReplyTimeoutMs = 1000;

std::vector<uint8_t> Encoded(const ReplyFrame& reply) {
    const ReplyBytes bytes = EncodeReply(reply);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class SerialLine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer.Valid());
        ASSERT_EQ(rcOk, transport.Open());
    }

    // Runs one exchange while the peer answers the request with `answer` (nothing when
    // empty); the request the peer saw goes to `seen`.
    uint32_t Exchange(const RequestFrame& request, const std::vector<uint8_t>& answer,
                      ReplyFrame& reply, RequestFrame* seen = nullptr) {
        auto exchange = std::async(std::launch::async, [&] {
            return Transact(transport, request, reply, kReplyTimeoutMs);
        });
        RequestFrame received;
        EXPECT_TRUE(peer.ReadRequest(received));
        if (seen != nullptr) *seen = received;
        if (!answer.empty()) peer.Write(answer);
        return exchange.get();
    }

    PtyPeer peer;
    SerialTransport transport{peer.Path()};
};

}  // namespace

TEST_F(SerialLine, CarriesARequestAndItsReply) {
    const RequestFrame request{1, 200, 2, {0x33, 0, 0, 0, 0}};
    const ReplyFrame answer{1, 0, 0x34, {'1', '.', '0', '3'}};
    ReplyFrame reply;
    RequestFrame seen;
    ASSERT_EQ(rcOk, Exchange(request, Encoded(answer), reply, &seen));
    EXPECT_EQ(request, seen);
    EXPECT_EQ(answer, reply);
}

TEST_F(SerialLine, SkipsNoiseBeforeTheReply) {
    const ReplyFrame answer{1, 0, 0, {1, 2, 3, 4}};
    std::vector<uint8_t> bytes = {0x00, 0xFF, 0x13};
    const std::vector<uint8_t> frame = Encoded(answer);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    ReplyFrame reply;
    ASSERT_EQ(rcOk, Exchange({1, 0, 0, {}}, bytes, reply));
    EXPECT_EQ(answer, reply);
}

TEST_F(SerialLine, AReplyThatCameTooLateIsNeverTakenForTheNextOne) {
    // The module answered an earlier request after its timeout: the answer waits as input.
    const std::vector<uint8_t> late = Encoded({1, 0, 0, {0xEE, 0xEE, 0xEE, 0xEE}});
    peer.Write(late);
    ASSERT_TRUE(peer.WaitPending(late.size()));
    const ReplyFrame answer{1, 0, 0, {0x11, 0x22, 0x33, 0x44}};
    ReplyFrame reply;
    ASSERT_EQ(rcOk, Exchange({1, 0, 0, {}}, Encoded(answer), reply));
    EXPECT_EQ(answer, reply);
}

TEST_F(SerialLine, FaultyRepliesGiveTheirCodes) {
    const RequestFrame request{5, 100, 0, {}};
    std::vector<uint8_t> badCrc = Encoded({5, 0, 0, {1, 2, 3, 4}});
    badCrc[9] ^= 0x01;
    const std::vector<uint8_t> good = Encoded({5, 0, 0, {1, 2, 3, 4}});
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
        uint32_t code;
    };
    const Case cases[] = {
        {"no reply", {}, rcTimeout},
        {"bad CRC", badCrc, rcCrcError},
        {"reply of another module", Encoded({6, 0, 0, {1, 2, 3, 4}}), rcForeignAddress},
        {"command refused", Encoded({5, 1, 0, {0, 0, 0, 0}}), rcRefused},
        {"reply cut short", std::vector<uint8_t>(good.begin(), good.begin() + 6), rcMalformedReply},
        {"noise only", {0x01, 0x02, 0x03}, rcMalformedReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplyFrame untouched{9, 9, 9, {9, 9, 9, 9}};
        ReplyFrame reply = untouched;
        EXPECT_EQ(c.code, Exchange(request, c.answer, reply));
        EXPECT_EQ(untouched, reply);
    }
    // The line is still good afterwards.
    ReplyFrame reply;
    EXPECT_EQ(rcOk, Exchange(request, good, reply));
}

TEST_F(SerialLine, RunsAtEveryBusSpeedAndRefusesOthers) {
    for (uint32_t baud : {600u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
        EXPECT_EQ(rcOk, transport.SetSpeed(baud)) << baud;
        EXPECT_GE(transport.InterByteTimeoutMs(), static_cast<int>(40000 / baud)) << baud;
    }
    for (uint32_t baud : {0u, 300u, 14400u, 230400u, 9601u}) {
        EXPECT_EQ(rcUnsupportedSpeed, transport.SetSpeed(baud)) << baud;
    }
}

TEST_F(SerialLine, ALineThatWentDeadIsAnIoError) {
    peer.HangUp();
    ReplyFrame reply;
    EXPECT_EQ(rcIoError, Transact(transport, {1, 0, 0, {}}, reply, kReplyTimeoutMs));
}

TEST(SerialPort, IsLockedWhileOpen) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Valid());
    SerialTransport first(peer.Path());
    SerialTransport second(peer.Path());
    ASSERT_EQ(rcOk, first.Open());
    EXPECT_EQ(rcPortBusy, second.Open());
    first.Close();
    EXPECT_EQ(rcOk, second.Open());
}

TEST(SerialPort, SaysWhyADeviceCannotBeOpened) {
    TempDir directory;
    directory.Write("plain", "not a terminal");
    struct Case {
        std::string device;
        uint32_t code;
    };
    const Case cases[] = {
        {directory.File("missing"), rcPortMissing},
        {directory.File("plain"), rcPortSetupFailed},
        {directory.Path(), rcPortOpenFailed},  // a directory
    };
    for (const Case& c : cases) {
        SerialTransport transport(c.device);
        EXPECT_EQ(c.code, transport.Open()) << c.device;
    }
}

TEST(SerialPort, MapsOpenErrorsToTheirCodes) {
    const std::pair<int, uint32_t> cases[] = {
        {ENOENT, rcPortMissing},    {ENODEV, rcPortMissing},   {ENXIO, rcPortMissing},
        {EACCES, rcPortPermission}, {EPERM, rcPortPermission}, {EBUSY, rcPortBusy},
        {EWOULDBLOCK, rcPortBusy},  {EIO, rcPortOpenFailed},   {EISDIR, rcPortOpenFailed},
    };
    for (const auto& [error, code] : cases) EXPECT_EQ(code, OpenErrorCode(error)) << error;
}

TEST(SerialPort, ADeviceWithoutPermissionIsReportedSo) {
    if (geteuid() == 0) GTEST_SKIP() << "root may open any device";
    TempDir directory;
    directory.Write("locked", "");
    ASSERT_EQ(0, chmod(directory.File("locked").c_str(), 0));
    SerialTransport transport(directory.File("locked"));
    EXPECT_EQ(rcPortPermission, transport.Open());
}
