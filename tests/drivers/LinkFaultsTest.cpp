// One table of link faults, run on both media (a pseudo-terminal and UDP on the loopback
// address) through the protocol core and the real transports. For every fault: no request
// that succeeds carries another request's data, no exchange outlasts its timeout plus the
// fixed slack, and once the fault is over the requests succeed again. The module sees
// exactly the requests sent, in order. The link is traced all along: each fault leaves the
// lines that name it, and the link's counters agree with the trace and with the outcomes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "drivers/LinkMonitor.h"
#include "drivers/Protocol.h"
#include "drivers/ResultCodes.h"
#include "tests/drivers/FaultyModule.h"
#include "tests/drivers/ResultPrinting.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

// Long enough for a loaded machine to answer the requests that must succeed.
constexpr int kTimeoutMs = 250;
constexpr int kRecoveryRequests = 5;
constexpr int kAny = -1;  // some requests of the fault may fail, which ones is up to timing
constexpr uint8_t kReadConfig = 102;

enum class Media { Both, SerialOnly, UdpOnly };

// What the trace must show of a fault: each entry is a text that some line holds, or several
// separated by "||" of which one must be found (where timing decides how a fault shows).
struct Traced {
    std::vector<std::string> both;
    std::vector<std::string> serial;
    std::vector<std::string> udp;
};
// A fault that must leave no line of anything dropped or repaired.
const Traced kClean{};

struct Fault {
    std::string name;
    Media media = Media::Both;
    uint32_t baud = 9600;
    int requests = 8;
    int mustSucceed = 8;  // of the requests during the fault (kAny: not fixed)
    FaultyModule::Responder respond;
    Traced traced;
};

std::vector<Fault> Faults() {
    std::vector<Fault> faults = {
        {"reply later than the timeout, every time",
         Media::Both,
         9600,
         8,
         0,
         [](Plan& p, int) { p.Reply(kTimeoutMs + 100); },
         // It comes while the next request waits: over UDP its number is an earlier one.
         {{"== result 1 ("}, {"dropped: other tag"}, {"dropped: late (transaction "}}},
        {"one late reply, then replies on time",
         Media::Both,
         9600,
         8,
         7,
         [](Plan& p, int n) {
             // The reply to the first request comes while the second waits for its own.
             if (n == 1) p.StaleReply();
             if (n != 0) p.Reply();
         },
         {{"== result 1 (", "dropped: other tag"}, {}, {}}},
        {"an unsolicited extra frame",
         Media::Both,
         9600,
         8,
         8,
         [](Plan& p, int n) {
             if (n % 2 == 0) p.StaleReply();
             p.Reply();
             if (n % 2 == 1) p.StaleReply();
         },
         {{"dropped: other tag"}, {}, {}}},
        {"a duplicated reply",
         Media::Both,
         9600,
         8,
         8,
         [](Plan& p, int) {
             p.Reply();
             p.Reply();
         },
         {{"dropped: late||dropped: other tag"}, {}, {"dropped: late (transaction"}}},
        {"a reply from another module address first",
         Media::Both,
         9600,
         8,
         8,
         [](Plan& p, int) {
             p.ReplyFrom(9);
             p.Reply();
         },
         {{"dropped: other address", "addr=9"}, {}, {}}},
        {"a garbled reply, then the right one",
         Media::Both,
         9600,
         8,
         8,
         [](Plan& p, int) {
             p.GarbledReply();
             p.Reply();
         },
         {{"crc=bad | dropped: bad CRC"}, {"resynchronised: looking for a start byte"}, {}}},
        {"a stray 0x5A before a good reply",
         Media::Both,
         9600,
         8,
         8,
         [](Plan& p, int) {
             p.Bytes({kReplyStart});
             p.Reply();
         },
         // On a line the stray byte starts a frame that the reply completes; over UDP it is
         // a datagram of its own.
         {{}, {"dropped: bad CRC", "resynchronised"}, {"no frame (1 byte) | dropped: no frame"}}},
        {"garbage before a good reply",
         Media::Both,
         9600,
         8,
         8,
         [](Plan& p, int) {
             p.Bytes({0x00, kReplyStart, 0x13, kReplyStart, kReplyStart, 0xFF});
             p.Reply();
         },
         {{},
          {"resynchronised: 1 byte of noise", "dropped: bad CRC"},
          {"no frame (6 bytes) | dropped: no frame"}}},
        {"chatter without a start byte, longer than the timeout",
         Media::Both,
         9600,
         4,
         kAny,
         [](Plan& p, int n) {
             if (n == 0) {
                 p.Chatter(4 * kTimeoutMs);
             } else {
                 p.Reply();
             }
         },
         {{"== result 5 ("}, {"of noise before a start byte"}, {"dropped: no frame"}}},
        // On a half-duplex bus a request sent while the module still sends is lost: after
        // a bad reply that runs past the timeout, the link must wait for quiet first.
        {"a bad reply past the timeout on a half-duplex bus",
         Media::SerialOnly,
         9600,
         6,
         3,
         [](Plan& p, int n) {
             if (p.Sending()) return;  // collided with the module's own transmission
             if (n % 2 == 0) {
                 p.Chatter(70, kTimeoutMs - 40);
             } else {
                 p.Reply();
             }
         },
         {{}, {"of noise before a start byte", "after the failed request"}, {}}},
        {"a forged reply with the next transaction number",
         Media::UdpOnly,
         9600,
         50,
         50,
         [previous = std::make_shared<uint16_t>(0)](Plan& p, int n) {
             if (n > 0) p.ForgedReply(*previous);
             *previous = p.Request().Transaction;
             p.Reply();
         },
         {{}, {}, {"dropped: foreign sender (unknown transaction"}}},
    };
    // A USB-serial converter may hand a reply over in two pieces, held apart by its
    // latency timer.
    for (uint32_t baud : {9600u, 115200u}) {
        for (int pauseMs : {10, 20, 40}) {
            faults.push_back({"a reply split by " + std::to_string(pauseMs) + " ms at " +
                                  std::to_string(baud) + " Bd",
                              Media::SerialOnly, baud, 4, 4,
                              [pauseMs](Plan& p, int) { p.SplitReply(5, pauseMs); }, kClean});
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
    int timeouts = 0;
    long longestMs = 0;
};

// The lines of the trace that hold `text`.
uint64_t LinesWith(const std::vector<std::string>& lines, const std::string& text) {
    uint64_t count = 0;
    for (const std::string& line : lines) count += line.find(text) != std::string::npos;
    return count;
}

// One of the "||"-separated texts of `expected` is in some line.
bool Shows(const std::vector<std::string>& lines, const std::string& expected) {
    size_t start = 0;
    for (;;) {
        const size_t end = expected.find("||", start);
        if (LinesWith(lines, expected.substr(start, end - start)) != 0) return true;
        if (end == std::string::npos) return false;
        start = end + 2;
    }
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Every line is one event: a time stamp, the link, its direction mark and text.
void ExpectTraceMatchesCounters(const std::vector<std::string>& lines, const LinkStats& stats,
                                const Outcome& outcome) {
    EXPECT_EQ(static_cast<uint64_t>(outcome.requests), stats.Requests);
    EXPECT_EQ(static_cast<uint64_t>(outcome.succeeded + outcome.recovered), stats.Successes);
    EXPECT_EQ(static_cast<uint64_t>(outcome.timeouts), stats.Timeouts);
    EXPECT_EQ(stats.Requests, LinesWith(lines, " -> "));
    EXPECT_EQ(stats.Successes, LinesWith(lines, " == result 0 ("));
    EXPECT_EQ(stats.Timeouts, LinesWith(lines, " == result 1 ("));
    EXPECT_EQ(stats.BadCrcs, LinesWith(lines, "dropped: bad CRC"));
    EXPECT_EQ(stats.Stale, LinesWith(lines, "dropped: other tag") +
                               LinesWith(lines, "dropped: other command") +
                               LinesWith(lines, "dropped: late"));
    EXPECT_EQ(stats.Foreign, LinesWith(lines, "dropped: other address") +
                                 LinesWith(lines, "dropped: foreign sender"));
    EXPECT_EQ(stats.NoFrames, LinesWith(lines, "dropped: no frame"));
    EXPECT_EQ(stats.Resyncs, LinesWith(lines, " -- resynchronised: "));
    EXPECT_EQ(stats.RoundTrips, stats.Successes);
    EXPECT_LE(stats.RoundTripMedianUs, stats.RoundTripP99Us);
}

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
        TempDir directory;
        const std::string tracePath = directory.File("trace.txt");
        LinkMonitor monitor(GetParam().Name);
        monitor.TraceTo(tracePath);
        ASSERT_TRUE(monitor.Tracing());
        link->SetMonitor(&monitor);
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
            if (code == Result::Timeout) ++outcome.timeouts;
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

        const std::vector<std::string> lines = ReadLines(tracePath);
        ExpectTraceMatchesCounters(lines, monitor.Stats(), outcome);
        std::vector<std::string> shown = fault.traced.both;
        const std::vector<std::string>& own = serial ? fault.traced.serial : fault.traced.udp;
        shown.insert(shown.end(), own.begin(), own.end());
        for (const std::string& text : shown) EXPECT_TRUE(Shows(lines, text)) << text;
        const bool clean =
            fault.traced.both.empty() && fault.traced.serial.empty() && fault.traced.udp.empty();
        if (clean) {
            EXPECT_EQ(0u, LinesWith(lines, "dropped: ")) << "a fault that drops nothing";
            EXPECT_EQ(0u, LinesWith(lines, "resynchronised"));
        }
        if (HasFailure()) {
            for (const std::string& line : lines) std::printf("  trace: %s\n", line.c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Media, LinkFaults,
                         ::testing::Values(Medium{"Terminal", &MakePtyEnd},
                                           Medium{"Udp", &MakeUdpEnd}),
                         MediumName);
