// What a scan probes and how long each probe waits: what a reply at the speed needs, with a
// small margin, never a fixed figure.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/Scan.h"
#include "drivers/ResultCodes.h"
#include "service/Errors.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/SimProcess.h"

namespace {

using std::chrono::microseconds;

TEST(Scan, AProbeWaitsWhatAReplyAtItsSpeedNeeds) {
    const struct {
        uint32_t rate;
        uint32_t timeoutMs;
    } cases[] = {{600, 425},  {1200, 215}, {2400, 110}, {4800, 58}, {9600, 32},
                 {19200, 19}, {38400, 12}, {57600, 10}, {115200, 8}};
    microseconds floors{0};
    microseconds timeouts{0};
    for (const auto& c : cases) {
        const microseconds floor = ctl::ProbeFloor(c.rate);
        const microseconds timeout = std::chrono::milliseconds(ctl::ProbeTimeoutMs(c.rate));
        EXPECT_EQ(ctl::ProbeTimeoutMs(c.rate), c.timeoutMs) << c.rate;
        // 24 bytes (a request and its reply) of 10 bits and the turnaround: never less, and only a
        // little more.
        EXPECT_EQ(floor, microseconds(240 * 1000000 / c.rate + (240 * 1000000 % c.rate != 0)) +
                             std::chrono::milliseconds(2))
            << c.rate;
        EXPECT_GT(timeout, floor) << c.rate;
        EXPECT_LE(timeout, floor + floor / 10 + std::chrono::milliseconds(4)) << c.rate;
        floors += floor;
        timeouts += timeout;
    }
    // About 0.82 s of line time per address over the nine speeds; the waits add at most 15 %.
    EXPECT_NEAR(std::chrono::duration<double>(floors).count(), 0.818, 0.001);
    EXPECT_LT(timeouts.count(), floors.count() * 115 / 100);
}

TEST(Scan, AddressRangesAndSpeeds) {
    EXPECT_EQ(ctl::ParseAddressRange("5-8").First, 5);
    EXPECT_EQ(ctl::ParseAddressRange("5-8").Count(), 4u);
    EXPECT_EQ(ctl::ParseAddressRange("0-255").Count(), 256u);
    // One address, alone or as a range of one.
    for (const std::string one : {"7", "7-7", "0-0", "255-255"}) {
        const ctl::AddressRange range = ctl::ParseAddressRange(one);
        EXPECT_EQ(range.Count(), 1u) << one;
        EXPECT_EQ(range.First, range.Last) << one;
    }
    EXPECT_EQ(ctl::ParseAddressRange("7-7").First, 7);
    EXPECT_EQ(ctl::ParseBauds("all").size(), 9u);
    EXPECT_EQ(ctl::ParseBauds("19200,9600,19200"), (std::vector<uint32_t>{19200, 9600}));
    for (const std::string bad : {"8-5", "0-256", "-3", "a-b", ""})
        EXPECT_THROW(ctl::ParseAddressRange(bad), ctl::UsageError) << bad;
    for (const std::string bad : {"", "1234", "9600,,19200", "fast"})
        EXPECT_THROW(ctl::ParseBauds(bad), ctl::UsageError) << bad;
}

// The wait of each probe: what the options fix, or what a reply at the speed needs, through a
// LAN converter with the network's margin on top; never the settings file's UDP timeout.
TEST(Scan, AProbeThroughALanConverterWaitsTheReplysTimeAndTheNetworksMargin) {
    constexpr bool kLan = true;
    constexpr bool kSerial = false;
    const std::optional<uint32_t> none;
    const struct {
        bool lan;
        uint32_t rate;
        std::optional<uint32_t> udpTimeout;  // --udp-timeout
        std::optional<uint32_t> timeout;     // --timeout
        uint32_t margin;                     // --net-margin
        uint32_t waitMs;
    } cases[] = {
        // A serial probe: the reply's time at the speed; --udp-timeout means nothing there.
        {kSerial, 9600, none, none, 5, 32},
        {kSerial, 9600, 100, none, 5, 32},
        {kSerial, 600, none, none, 5, 425},
        {kSerial, 9600, none, 300, 5, 300},
        // Through a LAN converter: the same and the margin, at every speed.
        {kLan, 600, none, none, 5, 430},
        {kLan, 2400, none, none, 5, 115},
        {kLan, 9600, none, none, 5, 37},
        {kLan, 19200, none, none, 5, 24},
        {kLan, 115200, none, none, 5, 13},
        {kLan, 19200, none, none, 0, 19},
        {kLan, 19200, none, none, 40, 59},
        // An explicit --udp-timeout is what the library waits, before --timeout.
        {kLan, 19200, 20, none, 5, 20},
        {kLan, 600, 20, none, 5, 20},
        {kLan, 19200, none, 300, 5, 300},
        {kLan, 19200, 20, 300, 5, 20},
    };
    for (const auto& c : cases) {
        ctl::ProbeWaitRule rule;
        rule.Lan = c.lan;
        rule.UdpTimeoutMs = c.udpTimeout;
        rule.TimeoutMs = c.timeout;
        rule.NetMarginMs = c.margin;
        EXPECT_EQ(ctl::ProbeWaitMs(rule, c.rate), c.waitMs)
            << (c.lan ? "LAN " : "serial ") << c.rate << " Bd, udp-timeout "
            << c.udpTimeout.value_or(0) << ", timeout " << c.timeout.value_or(0) << ", margin "
            << c.margin;
    }
    EXPECT_EQ(ctl::ProbeWaitRule{}.NetMarginMs, ctl::kDefaultNetMarginMs);
}

// Once modules have answered through the LAN converter, their round trips give the margin:
// four times the median of what they took beyond the line and the turnaround, never under 1 ms,
// in the place of both the network's and the scheduling's fixed margins. A margin or a wait the
// options give stays as given.
TEST(Scan, ALanProbesMarginComesFromTheRoundTripsOfTheSession) {
    using std::chrono::milliseconds;
    const microseconds floor19200 = ctl::ProbeFloor(19200);  // 14.5 ms
    const struct {
        const char* name;
        std::vector<microseconds> took;  // the round trips at 19200 Bd
        microseconds margin;
    } margins[] = {
        {"none yet", {}, milliseconds(1)},
        {"on loopback",
         {floor19200 + microseconds(90), floor19200 + microseconds(120)},
         milliseconds(1)},
        {"a median of 0.5 ms beyond the line",
         {floor19200 + microseconds(400), floor19200 + microseconds(500),
          floor19200 + microseconds(9000)},
         milliseconds(2)},
        {"faster than the line's floor", {floor19200 - microseconds(300)}, milliseconds(1)},
    };
    for (const auto& m : margins) {
        std::vector<microseconds> beyond;
        for (const microseconds took : m.took) beyond.push_back(rqlink::BeyondTheLine(took, 19200));
        EXPECT_EQ(rqlink::MeasuredNetMargin(beyond), m.margin) << m.name;
    }

    const std::optional<uint32_t> none;
    const struct {
        uint32_t rate;
        microseconds measured;
        std::optional<uint32_t> timeout;  // --timeout
        bool marginGiven;                 // --net-margin 5
        uint32_t waitMs;
    } cases[] = {
        // 24 bytes at the speed and 5 %, 2 ms turnaround, the margin; whole milliseconds up.
        {115200, milliseconds(1), none, false, 6},
        {19200, milliseconds(1), none, false, 17},
        {2400, milliseconds(1), none, false, 108},
        {19200, milliseconds(2), none, false, 18},
        {19200, microseconds(7500), none, false, 23},
        // What the options give wins.
        {19200, milliseconds(1), none, true, 24},
        {19200, milliseconds(1), 300, false, 300},
    };
    for (const auto& c : cases) {
        ctl::ProbeWaitRule rule;
        rule.Lan = true;
        rule.MeasuredMargin = c.measured;
        rule.TimeoutMs = c.timeout;
        rule.NetMarginGiven = c.marginGiven;
        EXPECT_EQ(ctl::ProbeWaitMs(rule, c.rate), c.waitMs)
            << c.rate << " Bd, margin " << c.measured.count() << " us";
        rule.Lan = false;  // a serial line has no network
        EXPECT_EQ(ctl::ProbeWaitMs(rule, c.rate), c.timeout.value_or(ctl::ProbeTimeoutMs(c.rate)));
    }
    EXPECT_EQ(rqlink::kResultUnreachable, drivers::rcUnreachable);
}

// A port on loopback where nothing listens: bound for its number, then closed.
uint16_t PortWhereNothingListens() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) close(fd);
    return port;
}

// Nothing listens at the converter's port: the network says so, and the command ends at once
// with the code and text of an unreachable converter, not with a silent module after its
// wait; a scan stops at its first probe instead of asking every address. With a wait of 5 s
// a probe, at once is far below 4 s.
TEST(Scan, NothingListeningAtTheConvertersPortEndsTheCommandAtOnce) {
    const uint16_t port = PortWhereNothingListens();
    ASSERT_NE(0, port);
    const std::vector<std::string> link = {"--lan", "127.0.0.1:" + std::to_string(port),
                                           "--udp-timeout", "5000"};
    const struct {
        const char* name;
        std::vector<std::string> command;
        const char* says;
    } cases[] = {
        {"info", {"info"}, "no identity from the module at address"},
        {"scan", {"scan", "--addresses", "0-255"}, "the scan stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = link;
        args.insert(args.end(), c.command.begin(), c.command.end());
        const auto start = std::chrono::steady_clock::now();
        const CtlResult r = CtlProcess::Run(args, {"LC_ALL=C"}, 30000);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.ExitCode, 1) << r.Err;
        EXPECT_LT(took, std::chrono::seconds(4));
        EXPECT_NE(r.Err.find(": the LAN converter at 127.0.0.1:" + std::to_string(port) +
                             " cannot be reached (nothing receives UDP there"),
                  std::string::npos)
            << r.Err;
        EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find("did not answer"), std::string::npos) << r.Err;
    }
}

// A module that does not answer behind a converter that works: code 1 as before, and its text
// says that the converter may be the silent one, which the network cannot tell.
TEST(Scan, ASilentModuleThroughTheConverterIsCodeOneNamingBoth) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--address", "7"})) << sim.Error();
    const CtlResult r = CtlProcess::Run({"--lan", "127.0.0.1:" + std::to_string(sim.Port()),
                                         "--address", "8", "--udp-timeout", "50", "info"},
                                        {"LC_ALL=C"}, 30000);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("the module did not answer within the time set (or the LAN converter did "
                         "not: on the network the two cannot be told apart)"),
              std::string::npos)
        << r.Err;
}

}  // namespace
