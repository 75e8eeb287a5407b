// What a scan probes and how long each probe waits: what a reply at the speed needs, with a
// small margin, never a fixed figure.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/Errors.h"
#include "cli/Scan.h"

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
    EXPECT_EQ(ctl::ParseAddressRange("7").Count(), 1u);
    EXPECT_EQ(ctl::ParseBauds("all").size(), 9u);
    EXPECT_EQ(ctl::ParseBauds("19200,9600,19200"), (std::vector<uint32_t>{19200, 9600}));
    for (const std::string bad : {"8-5", "0-256", "-3", "a-b", ""})
        EXPECT_THROW(ctl::ParseAddressRange(bad), ctl::UsageError) << bad;
    for (const std::string bad : {"", "1234", "9600,,19200", "fast"})
        EXPECT_THROW(ctl::ParseBauds(bad), ctl::UsageError) << bad;
}

}  // namespace
