// One table of link faults, run on both media (a pseudo-terminal and UDP on the loopback
// address) through the protocol core and the real transports. For every fault: no request
// that succeeds carries another request's data, no exchange outlasts its timeout plus the
// fixed slack, and once the fault is over the requests succeed again. The module sees
// exactly the requests sent, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "drivers/Protocol.h"
#include "drivers/ResultCodes.h"
#include "tests/drivers/FaultyModule.h"
#include "tests/drivers/ResultPrinting.h"

using namespace drivers;

namespace {

// Long enough for a loaded machine to answer the requests that must succeed.
constexpr int kTimeoutMs = 250;
constexpr int kRecoveryRequests = 5;
constexpr int kAny = -1;  // some requests of the fault may fail, which ones is up to timing
constexpr uint8_t kReadConfig = 102;

enum class Media { Both, SerialOnly, UdpOnly };

struct Fault {
    std::string name;
    Media media = Media::Both;
    uint32_t baud = 9600;
    int requests = 8;
    int mustSucceed = 8;  // of the requests during the fault (kAny: not fixed)
    FaultyModule::Responder respond;
};

std::vector<Fault> Faults() {
    std::vector<Fault> faults = {
        {"reply later than the timeout, every time", Media::Both, 9600, 8, 0,
         [](Plan& p, int) { p.Reply(kTimeoutMs + 100); }},
        {"one late reply, then replies on time", Media::Both, 9600, 8, 7,
         [](Plan& p, int n) {
             // The reply to the first request comes while the second waits for its own.
             if (n == 1) p.StaleReply();
             if (n != 0) p.Reply();
         }},
        {"an unsolicited extra frame", Media::Both, 9600, 8, 8,
         [](Plan& p, int n) {
             if (n % 2 == 0) p.StaleReply();
             p.Reply();
             if (n % 2 == 1) p.StaleReply();
         }},
        {"a duplicated reply", Media::Both, 9600, 8, 8,
         [](Plan& p, int) {
             p.Reply();
             p.Reply();
         }},
        {"a stray 0x5A before a good reply", Media::Both, 9600, 8, 8,
         [](Plan& p, int) {
             p.Bytes({kReplyStart});
             p.Reply();
         }},
        {"garbage before a good reply", Media::Both, 9600, 8, 8,
         [](Plan& p, int) {
             p.Bytes({0x00, kReplyStart, 0x13, kReplyStart, kReplyStart, 0xFF});
             p.Reply();
         }},
        {"chatter without a start byte, longer than the timeout", Media::Both, 9600, 4, kAny,
         [](Plan& p, int n) {
             if (n == 0) {
                 p.Chatter(4 * kTimeoutMs);
             } else {
                 p.Reply();
             }
         }},
        // On a half-duplex bus a request sent while the module still sends is lost: after
        // a bad reply that runs past the timeout, the link must wait for quiet first.
        {"a bad reply past the timeout on a half-duplex bus", Media::SerialOnly, 9600, 6, 3,
         [](Plan& p, int n) {
             if (p.Sending()) return;  // collided with the module's own transmission
             if (n % 2 == 0) {
                 p.Chatter(70, kTimeoutMs - 40);
             } else {
                 p.Reply();
             }
         }},
        {"a forged reply with the next transaction number", Media::UdpOnly, 9600, 50, 50,
         [previous = std::make_shared<uint16_t>(0)](Plan& p, int n) {
             if (n > 0) p.ForgedReply(*previous);
             *previous = p.Request().Transaction;
             p.Reply();
         }},
    };
    // A USB-serial converter may hand a reply over in two pieces, held apart by its
    // latency timer.
    for (uint32_t baud : {9600u, 115200u}) {
        for (int pauseMs : {10, 20, 40}) {
            faults.push_back({"a reply split by " + std::to_string(pauseMs) + " ms at " +
                                  std::to_string(baud) + " Bd",
                              Media::SerialOnly, baud, 4, 4,
                              [pauseMs](Plan& p, int) { p.SplitReply(5, pauseMs); }});
        }
    }
    return faults;
}

RequestFrame NumberedRequest(int n) {
    const auto b = static_cast<uint8_t>(n);
    return RequestFrame{1, kReadConfig, 0, {0, b, b, 0, 0}};
}

struct Outcome {
    int requests = 0;
    int succeeded = 0;
    int wrong = 0;
    int recovered = 0;
    long longestMs = 0;
};

struct Medium {
    const char* Name;
    std::unique_ptr<ModuleEnd> (*Make)();
};

class LinkFaults : public ::testing::TestWithParam<Medium> {};

std::string MediumName(const ::testing::TestParamInfo<Medium>& info) {
    return info.param.Name;
}

// CTest shows the printed case beside the test's name.
void PrintTo(const Medium& m, std::ostream* os) {
    *os << m.Name;
}

}  // namespace

TEST_P(LinkFaults, NoRequestGetsAnotherOnesAnswerNorWaitsPastItsTimeAndTheLinkRecovers) {
    const bool serial = GetParam().Make()->Serial();
    for (const Fault& fault : Faults()) {
        if ((fault.media == Media::SerialOnly && !serial) ||
            (fault.media == Media::UdpOnly && serial)) {
            continue;
        }
        SCOPED_TRACE(fault.name);
        const std::unique_ptr<ModuleEnd> end = GetParam().Make();
        ASSERT_TRUE(end->Valid());
        const std::unique_ptr<Transport> link = end->Client();
        ASSERT_EQ(Result::Ok, link->Open());
        ASSERT_EQ(Result::Ok, link->SetSpeed(fault.baud));

        FaultyModule module(*end, [&fault](Plan& p, int n) {
            if (n < fault.requests) {
                fault.respond(p, n);
            } else {
                p.Reply();
            }
        });
        Outcome outcome;
        const int total = fault.requests + kRecoveryRequests;
        for (int n = 0; n < total; ++n) {
            if (n == fault.requests) {
                // The fault is over once the module has sent all it meant to.
                ASSERT_TRUE(module.WaitSent(5000));
            }
            const RequestFrame request = NumberedRequest(n);
            ReplyFrame reply;
            const auto started = std::chrono::steady_clock::now();
            const Result code = Transact(*link, request, reply, kTimeoutMs);
            const long tookMs =
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count());
            ++outcome.requests;
            outcome.longestMs = std::max(outcome.longestMs, tookMs);
            if (code == Result::Ok && !(reply == AnswerTo(request))) ++outcome.wrong;
            if (n < fault.requests && code == Result::Ok) ++outcome.succeeded;
            if (n >= fault.requests && code == Result::Ok) ++outcome.recovered;
            if (n < fault.requests && fault.mustSucceed == 0) {
                EXPECT_EQ(Result::Timeout, code) << "request " << n;
            }
        }
        std::printf("[ fault    ] %-8s | %-55s | %2d requests | %d wrong | longest %3ld ms\n",
                    GetParam().Name, fault.name.c_str(), outcome.requests, outcome.wrong,
                    outcome.longestMs);
        EXPECT_EQ(0, outcome.wrong);
        EXPECT_LE(outcome.longestMs, kTimeoutMs + kSendSlackMs);
        if (fault.mustSucceed != kAny) {
            EXPECT_EQ(fault.mustSucceed, outcome.succeeded);
        }
        EXPECT_EQ(kRecoveryRequests, outcome.recovered);

        std::vector<RequestFrame> expected;
        for (int n = 0; n < total; ++n) expected.push_back(NumberedRequest(n));
        std::vector<RequestFrame> seen;
        for (const Seen& s : module.Requests()) seen.push_back(s.Frame);
        EXPECT_EQ(expected, seen);
    }
}

INSTANTIATE_TEST_SUITE_P(Media, LinkFaults,
                         ::testing::Values(Medium{"Terminal", &MakePtyEnd},
                                           Medium{"Udp", &MakeUdpEnd}),
                         MediumName);
