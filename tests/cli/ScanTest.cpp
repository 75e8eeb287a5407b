// What a scan probes and how long each probe waits: what a reply at the speed needs, with a
// small margin, never a fixed figure.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/Scan.h"
#include "service/Errors.h"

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

}  // namespace
