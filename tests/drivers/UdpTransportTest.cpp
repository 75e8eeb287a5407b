// The LAN converter's transport at the datagram level, where the transaction numbers are
// checked (the tag and command are the protocol core's).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "drivers/Frame.h"
#include "drivers/ResultCodes.h"
#include "drivers/Transport.h"
#include "tests/drivers/FaultyModule.h"

using namespace drivers;

namespace {

const RequestBytes kRequest = EncodeRequest(RequestFrame{1, 0, 0, {}}, 0);

uint32_t SendRequest(Transport& transport) {
    transport.Flush();
    return transport.Send(kRequest.data(), kRequest.size());
}

std::vector<uint8_t> ReplyWith(const std::array<uint8_t, 4>& data) {
    const ReplyBytes bytes = EncodeReply(ReplyFrame{1, 0, 0, data});
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Clock::time_point In(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

// A forger who knows the next transaction number plants a reply before the request goes
// out; it was waiting when the request was sent, so it is dropped, and the converter's own
// reply is the one taken.
TEST(LanTransport, AReplyWaitingBeforeTheRequestIsNotTakenEvenWithTheRightNumber) {
    const std::unique_ptr<ModuleEnd> converter = MakeUdpEnd(4711);
    ASSERT_TRUE(converter->Valid());
    const std::unique_ptr<Transport> link = converter->Client();
    // Draws the same numbers: its second request tells the link's second number.
    const std::unique_ptr<Transport> twin = converter->Client();
    ASSERT_EQ(rcOk, link->Open());
    ASSERT_EQ(rcOk, twin->Open());
    Seen seen;
    ASSERT_EQ(rcOk, SendRequest(*twin));
    ASSERT_EQ(rcOk, SendRequest(*twin));
    ASSERT_TRUE(converter->Read(seen, 1000));
    ASSERT_TRUE(converter->Read(seen, 1000));
    const uint16_t next = seen.Transaction;

    // A first exchange, so the converter answers the link from now on.
    ASSERT_EQ(rcOk, SendRequest(*link));
    ASSERT_TRUE(converter->Read(seen, 1000));
    converter->Write(seen.Transaction, ReplyWith({1, 1, 1, 1}));
    std::vector<uint8_t> frame;
    ASSERT_EQ(rcOk, link->Receive(frame, In(1000)));
    ASSERT_EQ(ReplyWith({1, 1, 1, 1}), frame);

    converter->Write(next, ReplyWith({'F', 'A', 'K', 'E'}));  // planted
    ASSERT_EQ(rcOk, SendRequest(*link));
    ASSERT_TRUE(converter->Read(seen, 1000));
    ASSERT_EQ(next, seen.Transaction);
    converter->Write(next, ReplyWith({'O', 'W', 'N', '!'}));
    ASSERT_EQ(rcOk, link->Receive(frame, In(1000)));
    EXPECT_EQ(ReplyWith({'O', 'W', 'N', '!'}), frame);
    // And nothing else is taken for it afterwards.
    EXPECT_EQ(rcTimeout, link->Receive(frame, In(50)));
}
