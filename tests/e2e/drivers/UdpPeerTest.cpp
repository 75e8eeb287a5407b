// The LAN converter's library against a converter played by the test: which datagrams the
// library takes for the reply and which it drops.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <functional>
#include <future>

#include "drivers/ResultCodes.h"
#include "tests/e2e/drivers/AdapterLink.h"
#include "tests/e2e/drivers/UdpPeer.h"

using namespace drivers;

namespace {

// Much shorter than the five seconds UdpPeer::Receive waits. Each case that expects rcTimeout
// takes this long.
constexpr uint32_t kTimeoutMs = 800;

const ReplyFrame kGood{1, 0, 0x22, {'T', 'E', 'S', 'T'}};
// How a good reply reaches the caller: result 0, then the frame's extra byte 0x22 as B0 and its
// four data bytes as B1 to B4.
const ModuleAnswer kGoodAnswer{0, {0x22, 'T', 'E', 'S', 'T'}};
// Well formed and from the right module, but different from kGood in the extra byte and in every
// data byte. If the library took it by mistake, the answer would show it.
const ReplyFrame kStale{1, 0, 0x99, {'O', 'L', 'D', '!'}};

// What the converter sees of one request, and the sockets it can answer from.
struct Scene {
    UdpPeer& converter;
    UdpPeer& otherPort;     // same address, another port
    UdpPeer& otherAddress;  // 127.0.0.2
    uint16_t transaction;
    RequestFrame request;
};
using Script = std::function<void(Scene&)>;

class LanLink : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(converter_.Valid() && otherPort_.Valid() && otherAddress_.Valid());
        ASSERT_EQ(0u, link_.Open(9600, kTimeoutMs));
    }

    // One ReadIdentity through the adapter while the converter plays `script` once the
    // request has come; `transaction` gets the request's number.
    ModuleAnswer Exchange(const Script& script, uint16_t* transaction = nullptr) {
        // Ask blocks until a reply or the timeout, so it runs on its own thread while this one
        // plays the converter. Without std::launch::async the call could be put off until get(),
        // and Receive would wait for a request nobody had sent.
        auto answer = std::async(std::launch::async, [this] {
            return link_.Ask(ReadIdentity, 1, {0x21, 0, 0, 0, 0});
        });
        Scene scene{converter_, otherPort_, otherAddress_, 0, {}};
        // An ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(converter_.Receive(scene.transaction, scene.request));
        script(scene);
        if (transaction != nullptr) *transaction = scene.transaction;
        return answer.get();
    }

    UdpPeer converter_;
    UdpPeer otherPort_;
    UdpPeer otherAddress_{"127.0.0.2"};
    // Must be declared after converter_, whose port it needs when it is built.
    AdapterLink link_{"127.0.0.1", converter_.Port(), kTimeoutMs};
};

}  // namespace

TEST_F(LanLink, TakesOnlyTheConvertersReplyWithTheCurrentNumber) {
    struct Case {
        const char* name;
        Script script;
        ModuleAnswer expected;
    };
    // The cases fall into two groups. A datagram with the wrong number, sender, tag or command, or
    // too short for a number, is dropped and the wait goes on: a good reply after it is taken, and
    // without one the result is rcTimeout. A datagram that matches in all of these but is wrong
    // inside, or carries a refusal, ends the request with its own code.
    const Case cases[] = {
        {"answered at once", [](Scene& s) { s.converter.Reply(s.transaction, kGood); },
         kGoodAnswer},
        {"an older number first",
         [](Scene& s) {
             // The cast keeps the number in 16 bits: 0 becomes 65535 here, and 65535 becomes 0 in
             // the next case.
             s.converter.Reply(static_cast<uint16_t>(s.transaction - 1), kStale);
             s.converter.Reply(s.transaction, kGood);
         },
         kGoodAnswer},
        {"a newer number first",
         [](Scene& s) {
             s.converter.Reply(static_cast<uint16_t>(s.transaction + 1), kStale);
             s.converter.Reply(s.transaction, kGood);
         },
         kGoodAnswer},
        {"from another port first",
         [](Scene& s) {
             // Number, tag and command are all right, so the sender's port is the one thing that
             // gives this datagram away.
             s.otherPort.SendTo(
                 s.converter.Client(),
                 AsBytes(EncodeReplyDatagram(s.transaction, kStale, s.converter.Echo())));
             s.converter.Reply(s.transaction, kGood);
         },
         kGoodAnswer},
        {"another request's tag first",
         [](Scene& s) {
             const Echo echo = s.converter.Echo();
             // The number is the current one and only the tag is off by one; a tag of 0 wraps to
             // 255.
             s.converter.Reply(s.transaction, kStale,
                               {static_cast<uint8_t>(echo.Tag - 1), echo.Command});
             s.converter.Reply(s.transaction, kGood);
         },
         kGoodAnswer},
        {"another command first",
         [](Scene& s) {
             const Echo echo = s.converter.Echo();
             s.converter.Reply(s.transaction, kStale,
                               {echo.Tag, static_cast<uint8_t>(echo.Command + 1)});
             s.converter.Reply(s.transaction, kGood);
         },
         kGoodAnswer},
        {"from another address first",
         [](Scene& s) {
             s.otherAddress.SendTo(
                 s.converter.Client(),
                 AsBytes(EncodeReplyDatagram(s.transaction, kStale, s.converter.Echo())));
             s.converter.Reply(s.transaction, kGood);
         },
         kGoodAnswer},
        {"a datagram too short for a number first",
         [](Scene& s) {
             s.converter.Send({0x01});
             s.converter.Reply(s.transaction, kGood);
         },
         kGoodAnswer},
        {"only from others",
         [](Scene& s) {
             // Carries the good answer, so nothing but the sender can be the reason for the
             // timeout.
             const auto bytes =
                 AsBytes(EncodeReplyDatagram(s.transaction, kGood, s.converter.Echo()));
             s.otherPort.SendTo(s.converter.Client(), bytes);
             s.otherAddress.SendTo(s.converter.Client(), bytes);
         },
         {rcTimeout, {}}},
        {"only replies to another request under the current number",
         [](Scene& s) {
             const Echo echo = s.converter.Echo();
             // Two datagrams, one with a wrong tag and one with a wrong command. No good reply
             // follows, so both must be dropped for the timeout to come.
             s.converter.Reply(s.transaction, kGood,
                               {static_cast<uint8_t>(echo.Tag + 1), echo.Command});
             s.converter.Reply(s.transaction, kGood, {echo.Tag, 0});
         },
         {rcTimeout, {}}},
        {"bad CRC under the current number",
         [](Scene& s) {
             auto bytes = AsBytes(EncodeReplyDatagram(s.transaction, kGood, s.converter.Echo()));
             // One flipped bit is enough to break the CRC, while the number in front stays
             // readable.
             bytes.back() ^= 0x01;
             s.converter.Send(bytes);
         },
         {rcCrcError, {}}},
        {"a frame one byte too long under the current number",
         [](Scene& s) {
             auto bytes = AsBytes(EncodeReplyDatagram(s.transaction, kGood, s.converter.Echo()));
             bytes.push_back(0);
             s.converter.Send(bytes);
         },
         {rcMalformedReply, {}}},
        {"the request sent back",
         [](Scene& s) {
             s.converter.Send(AsBytes(EncodeRequestDatagram(s.transaction, s.request)));
         },
         {rcMalformedReply, {}}},
        {"a reply of another module",
         [](Scene& s) {
             // Tag and command still match the request, so the frame is accepted as its reply and
             // then fails on the module's address.
             ReplyFrame other = kGood;
             other.Address = 2;
             s.converter.Reply(s.transaction, other);
         },
         {rcForeignAddress, {}}},
        {"the module refuses",
         [](Scene& s) {
             s.converter.Reply(s.transaction, ReplyFrame{1, 2, 0, {}});
         },
         {rcRefused, {}}},
    };
    // The cases share one link and its sockets, so each request also has to cope with whatever the
    // case before it left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Exchange(c.script));
    }
}

TEST_F(LanLink, ALateReplyNeverAnswersTheNextRequest) {
    uint16_t first = 0;
    uint16_t second = 0;
    // No answer in time: the reply comes during the next request, twice.
    EXPECT_EQ((ModuleAnswer{rcTimeout, {}}), Exchange([](Scene&) {}, &first));
    // Reply repeats the tag and command of the request just received, so the late replies differ
    // from a proper one in the number alone. `first` is captured by reference and was filled in by
    // the exchange above.
    const Script lateThenOwn = [&](Scene& s) {
        s.converter.Reply(first, kStale);
        s.converter.Reply(first, kStale);
        s.converter.Reply(s.transaction, kGood);
    };
    EXPECT_EQ(kGoodAnswer, Exchange(lateThenOwn, &second));
    // Not the number after the last one: a forger's first guess.
    EXPECT_NE(first, second);
    // The cast makes the comparison hold at the wrap as well: after 65535 the next number would be
    // 0.
    EXPECT_NE(static_cast<uint16_t>(first + 1), second);
    // A duplicate of the answer just taken does not answer the request after it.
    const ReplyFrame third{1, 0, 0x33, {'N', 'E', 'X', 'T'}};
    // The duplicate carries kGood and the third reply other bytes, so the answer shows which of
    // them was taken.
    const Script duplicateThenOwn = [&](Scene& s) {
        s.converter.Reply(second, kGood);
        s.converter.Reply(s.transaction, third);
    };
    EXPECT_EQ((ModuleAnswer{0, {0x33, 'N', 'E', 'X', 'T'}}), Exchange(duplicateThenOwn));
}

TEST_F(LanLink, SendsTheRequestRecordAsItIs) {
    auto answer = std::async(std::launch::async, [this] {
        return link_.Ask(WriteConfig, 0, {0, 43, 43, 0xAB, 0xAB}, 0x7F);
    });
    uint16_t transaction = 0;
    RequestFrame request;
    // If this fails and the test returns, the future's destructor still waits for Ask to finish,
    // so the thread does not outlive the link.
    ASSERT_TRUE(converter_.Receive(transaction, request));
    EXPECT_EQ((RequestFrame{0x7F, WriteConfig, 0, {0, 43, 43, 0xAB, 0xAB}}), request);
    // The reply has to come from 0x7F, the address asked; another one would give rcForeignAddress.
    converter_.Reply(transaction, ReplyFrame{0x7F, 0, 0, {}});
    EXPECT_EQ((ModuleAnswer{0, {}}), answer.get());
}

TEST_F(LanLink, KeepsItsOwnCopyOfTheIpText) {
    // The link is already open. The new text is no valid address, so a library that read it again
    // for this request could not reach the converter.
    std::strcpy(link_.IpText(), "999.999.999.99");
    EXPECT_EQ(kGoodAnswer, Exchange([](Scene& s) { s.converter.Reply(s.transaction, kGood); }));
}

TEST_F(LanLink, ASignalDoesNotCutTheWaitShort) {
    struct sigaction action {};
    // An empty handler is enough, but there must be one: by default SIGUSR1 ends the process.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait sees EINTR
    struct sigaction old {};
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &old));

    // Hands over the id of the thread that runs Ask, so that the signals interrupt that wait and
    // not this thread.
    std::promise<pthread_t> waiter;
    auto answer = std::async(std::launch::async, [&] {
        waiter.set_value(pthread_self());
        return link_.Ask(ReadIdentity, 1);
    });
    const pthread_t thread = waiter.get_future().get();
    uint16_t transaction = 0;
    RequestFrame request;
    ASSERT_TRUE(converter_.Receive(transaction, request));
    // Sent after the request has arrived, when Ask has its reply still to come. Signals of one
    // kind do not queue, so five may be delivered as fewer.
    for (int i = 0; i < 5; ++i) pthread_kill(thread, SIGUSR1);
    // A datagram to be dropped between two rounds of signals: the wait must go on after both kinds
    // of interruption.
    otherPort_.SendTo(converter_.Client(),
                      AsBytes(EncodeReplyDatagram(transaction, kStale, converter_.Echo())));
    for (int i = 0; i < 5; ++i) pthread_kill(thread, SIGUSR1);
    converter_.Reply(transaction, kGood);
    EXPECT_EQ(kGoodAnswer, answer.get());
    // Put back after get(), when the signalled thread has finished its request.
    sigaction(SIGUSR1, &old, nullptr);
}
