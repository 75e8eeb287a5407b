// The LAN converter's transport at the datagram level, where the transaction numbers are
// checked (the tag and command are the protocol core's).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <vector>

#include "drivers/Frame.h"
#include "drivers/ResultCodes.h"
#include "drivers/Transport.h"
#include "tests/drivers/FaultyModule.h"
#include "tests/drivers/ResultPrinting.h"

using namespace drivers;

namespace {

const RequestBytes kRequest = EncodeRequest(RequestFrame{1, 0, 0, {}}, 0);

Result SendRequest(Transport& transport) {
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
    ASSERT_EQ(Result::Ok, link->Open());
    ASSERT_EQ(Result::Ok, twin->Open());
    Seen seen;
    ASSERT_EQ(Result::Ok, SendRequest(*twin));
    ASSERT_EQ(Result::Ok, SendRequest(*twin));
    ASSERT_TRUE(converter->Read(seen, 1000));
    ASSERT_TRUE(converter->Read(seen, 1000));
    const uint16_t next = seen.Transaction;

    // A first exchange, so the converter answers the link from now on.
    ASSERT_EQ(Result::Ok, SendRequest(*link));
    ASSERT_TRUE(converter->Read(seen, 1000));
    converter->Write(seen.Transaction, ReplyWith({1, 1, 1, 1}));
    std::vector<uint8_t> frame;
    ASSERT_EQ(Result::Ok, link->Receive(frame, In(1000)));
    ASSERT_EQ(ReplyWith({1, 1, 1, 1}), frame);

    converter->Write(next, ReplyWith({'F', 'A', 'K', 'E'}));  // planted
    ASSERT_EQ(Result::Ok, SendRequest(*link));
    ASSERT_TRUE(converter->Read(seen, 1000));
    ASSERT_EQ(next, seen.Transaction);
    converter->Write(next, ReplyWith({'O', 'W', 'N', '!'}));
    ASSERT_EQ(Result::Ok, link->Receive(frame, In(1000)));
    EXPECT_EQ(ReplyWith({'O', 'W', 'N', '!'}), frame);
    // And nothing else is taken for it afterwards.
    EXPECT_EQ(Result::Timeout, link->Receive(frame, In(50)));
}

// The numbers a link must never use next: the last one again (a duplicate of its reply
// would answer) and the one after it (a forger's first guess). Each row's seed makes the
// generator draw exactly that number for the second request, so a link that took it would
// take the forged reply every time, not once in 65,536 requests.
TEST(LanTransport, NeverUsesTheLastNumberNorTheOneAfterIt) {
    struct Case {
        const char* name;
        uint32_t seed;
        uint16_t after;  // the forbidden number is the last one plus this
    };
    const Case cases[] = {
        {"the last number again", 52417, 0},
        {"the number after the last", 56875, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transport's numbers are the low 16 bits of std::mt19937 from its seed: one
        // drawn when it is made, then one for each request.
        std::mt19937 draws(c.seed);
        draws();
        const auto first = static_cast<uint16_t>(draws());
        const auto forbidden = static_cast<uint16_t>(draws());
        ASSERT_EQ(static_cast<uint16_t>(first + c.after), forbidden);

        const std::unique_ptr<ModuleEnd> converter = MakeUdpEnd(c.seed);
        ASSERT_TRUE(converter->Valid());
        const std::unique_ptr<Transport> link = converter->Client();
        ASSERT_EQ(Result::Ok, link->Open());
        Seen seen;
        ASSERT_EQ(Result::Ok, SendRequest(*link));
        ASSERT_TRUE(converter->Read(seen, 1000));
        ASSERT_EQ(first, seen.Transaction) << "the transport draws its numbers otherwise now";
        converter->Write(first, ReplyWith({1, 1, 1, 1}));
        std::vector<uint8_t> frame;
        ASSERT_EQ(Result::Ok, link->Receive(frame, In(1000)));

        // The forger answers the second request at once, the converter after it.
        ASSERT_EQ(Result::Ok, SendRequest(*link));
        ASSERT_TRUE(converter->Read(seen, 1000));
        EXPECT_NE(forbidden, seen.Transaction);
        converter->Write(forbidden, ReplyWith({'F', 'A', 'K', 'E'}));
        converter->Write(seen.Transaction, ReplyWith({'O', 'W', 'N', '!'}));
        ASSERT_EQ(Result::Ok, link->Receive(frame, In(1000)));
        EXPECT_EQ(ReplyWith({'O', 'W', 'N', '!'}), frame);
    }
}

// A deadline that has passed leaves no time to wait. Rounded up to whole milliseconds, one
// that passed less than a millisecond ago leaves 0 ms, and a socket's receive timeout of 0
// would wait for ever on a silent converter.
TEST(LanTransport, AWaitWhoseDeadlineHasPassedEndsAtOnce) {
    struct Case {
        const char* name;
        std::chrono::microseconds ago;
    };
    const Case cases[] = {
        {"just now", std::chrono::microseconds(0)},
        {"half a millisecond ago", std::chrono::microseconds(500)},
        {"a second ago", std::chrono::seconds(1)},
    };
    const std::unique_ptr<ModuleEnd> converter = MakeUdpEnd();
    ASSERT_TRUE(converter->Valid());
    const std::unique_ptr<Transport> link = converter->Client();
    ASSERT_EQ(Result::Ok, link->Open());
    ASSERT_EQ(Result::Ok, SendRequest(*link));
    Seen seen;
    ASSERT_TRUE(converter->Read(seen, 1000));  // the converter stays silent
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto waiting = std::async(std::launch::async, [&] {
            std::vector<uint8_t> frame;
            return link->Receive(frame, Clock::now() - c.ago);
        });
        if (waiting.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting after 2 s";
            converter->Write(seen.Transaction, ReplyWith({0, 0, 0, 0}));  // sets it free
        }
        EXPECT_EQ(Result::Timeout, waiting.get());
    }
}
