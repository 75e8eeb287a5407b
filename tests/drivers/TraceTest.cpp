// The trace's own parts: how a frame reads in a text line, the packet capture as Wireshark
// reads it with the dissector we ship, and the monitor's percentiles of the round trips.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/Frame.h"
#include "drivers/LinkMonitor.h"
#include "protocol/FrameText.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

// What a command prints on standard output, and whether it ran to exit status 0.
bool RunCommand(const std::string& command, std::string& output) {
    return test_support::RunCommand(command, output) == 0;
}

}  // namespace

TEST(FrameText, ShowsEachFieldOfBothDirectionsAndJudgesTheCrc) {
    const RequestBytes request = EncodeRequest({7, ReadConfig, 0, {0, 62, 0, 0, 0}}, 0x3C);
    const ReplyBytes reply = EncodeReply({7, 0, 0x11, {1, 2, 3, 4}}, {0x3C, ReadConfig});
    ReplyBytes spoilt = reply;
    spoilt[6] ^= 0x01;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool crcGood;
        std::string text;
    };
    const Case cases[] = {
        {"request",
         {request.begin(), request.end()},
         true,
         "request tag=3c addr=7 cmd=102 ReadConfig ch=0 bytes=00 3e 00 00 00 crc=good"},
        {"reply",
         {reply.begin(), reply.end()},
         true,
         "reply tag=3c addr=7 cmd=102 ReadConfig status=0 bytes=11 01 02 03 04 crc=good"},
        {"spoilt reply",
         {spoilt.begin(), spoilt.end()},
         false,
         "reply tag=3c addr=7 cmd=102 ReadConfig status=0 bytes=11 00 02 03 04 crc=bad"},
        {"unknown command",
         {0xA5, 1, 2, 77, 3, 0, 0, 0, 0, 0, 0, 0},
         false,
         "request tag=01 addr=2 cmd=77 ch=3 bytes=00 00 00 00 00 crc=bad"},
        {"short", {0x5A, 1, 2}, false, "no frame (3 bytes)"},
        {"wrong start", std::vector<uint8_t>(12, 0x11), false, "no frame (start byte 11)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, FrameFields(c.bytes.data(), c.bytes.size(), c.crcGood)) << c.name;
    }
    EXPECT_EQ("a5 3c 07", FrameHex(request.data(), 3));
}

TEST(PacketCapture, OpensInTsharkWithOurDissectorShowingAKnownExchange) {
    if (std::system("command -v tshark > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tshark is not installed";
    }
    TempDir directory;
    const std::string path = directory.File("trace.pcapng");
    {
        LinkMonitor monitor("udp 127.0.0.1:5000");
        monitor.TraceTo(path);
        ASSERT_TRUE(monitor.Tracing());
        const RequestBytes request = EncodeRequest({7, ReadIdentity, 2, {}}, 0x3C);
        const ReplyBytes stale = EncodeReply({7, 0, 0, {9, 9, 9, 9}}, {0x3B, ReadIdentity});
        ReplyBytes spoilt = EncodeReply({7, 0, 0x11, {'1', '.', '0', '3'}}, {0x3C, ReadIdentity});
        spoilt[7] ^= 0x40;
        const ReplyBytes reply =
            EncodeReply({7, 0, 0x11, {'1', '.', '0', '3'}}, {0x3C, ReadIdentity});
        monitor.Begin(request.data(), request.size());
        monitor.Dropped(Drop::OtherTag, stale.data(), stale.size());
        monitor.Dropped(Drop::BadCrc, spoilt.data(), spoilt.size());
        monitor.Taken(reply.data(), reply.size());
        monitor.End(Result::Ok);
    }
    // A script named with -X runs also for root, where tshark leaves out the plugin folders
    // scripts; -2 makes the first pass pair the frames, so the request shows its reply too, and
    // the read filter -R makes that pass build the tree that tells the dissector each frame's
    // interface.
    const std::string command =
        "tshark -X lua_script:" + std::string(RQ_SOURCE_DIR) + "/packaging/wireshark/rq270.lua" +
        " -r " + path + " -2 -R rq270 -T fields -E separator=, -e frame.number" +
        " -e frame.packet_flags_direction -e rq270.start -e rq270.tag -e rq270.address" +
        " -e rq270.command -e rq270.channel -e rq270.status -e rq270.b0 -e rq270.b1" +
        " -e rq270.crc.good -e rq270.request_in -e rq270.response_in -e frame.comment" + " 2>" +
        directory.File("errors.txt");
    std::string output;
    ASSERT_TRUE(RunCommand(command, output)) << command << "\n" << directory.Read("errors.txt");
    // Frame, direction (epb_flags: 2 out, 1 in), start, tag, address, command, channel or status,
    // B0, B1, CRC good, request in, reply in, what the library did with it.
    EXPECT_EQ(
        "1,0x00000002,0xa5,0x3c,7,200,2,,0x00,0x00,1,,4,sent\n"
        "2,0x00000001,0x5a,0x3b,7,200,,0,0x00,0x09,1,,,dropped: other tag\n"
        "3,0x00000001,0x5a,0x3c,7,200,,0,0x11,0x31,0,,,dropped: bad CRC\n"
        "4,0x00000001,0x5a,0x3c,7,200,,0,0x11,0x31,1,1,,taken\n",
        output);
}

namespace {

// The median and 99th percentile of round trips that last about `ms` each, in the order
// given: each a request begun, held for its time and ended well.
LinkStats RoundTripsOf(const std::vector<int>& ms) {
    LinkMonitor monitor("udp 127.0.0.1:5000");
    const RequestBytes request = EncodeRequest({7, ReadIdentity, 0, {}}, 0x10);
    for (const int wait : ms) {
        monitor.Begin(request.data(), request.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        monitor.End(Result::Ok);
    }
    return monitor.Stats();
}

}  // namespace

// The rank of a percentile is rounded to the nearest sample: of two, the median is the larger.
// The waits lie 30 ms apart, so that a sleep that overruns does not leave its band.
TEST(LinkMonitorRoundTrips, TheMedianAndP99AreTheSamplesOfTheRoundedRank) {
    struct Case {
        const char* name;
        std::vector<int> ms;
        int median;  // the wait whose round trip it is; 0: none
        int p99;
    };
    const Case cases[] = {
        {"None", {}, 0, 0},
        {"One", {31}, 31, 31},
        {"TwoTheLargerOfThem", {61, 1}, 61, 61},
        {"ThreeTheMiddleAndTheLargest", {61, 1, 31}, 31, 61},
        {"FourTheThirdAndTheLargest", {31, 91, 1, 61}, 61, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkStats stats = RoundTripsOf(c.ms);
        EXPECT_EQ(stats.RoundTrips, c.ms.size());
        const auto inBand = [](uint32_t us, int ms) {
            if (ms == 0) return us == 0;
            return us >= static_cast<uint32_t>(ms) * 1000 &&
                   us < static_cast<uint32_t>(ms + 30) * 1000;
        };
        EXPECT_TRUE(inBand(stats.RoundTripMedianUs, c.median)) << stats.RoundTripMedianUs << " us";
        EXPECT_TRUE(inBand(stats.RoundTripP99Us, c.p99)) << stats.RoundTripP99Us << " us";
    }
}
