// The virtual module keeps the time of a real line: the arithmetic of the line, and
// rq270-sim on a pseudo-terminal at a slow and a fast speed, timed by a client that sets
// the line as a serial library does, and over UDP as a LAN converter's bus.

// clang-format off
// Before <termios.h>, whose macro B0 would otherwise replace a parameter name.
#include "link/Txxx417.h"
// clang-format on

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "drivers/Frame.h"
#include "protocol/WireTime.h"
#include "sim/LineTiming.h"
#include "sim/PtyTransport.h"
#include "tests/sim/LoopbackClient.h"
#include "tests/support/SimProcess.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(LineTiming, RequestsAndRepliesTakeTheirCharacterTimes) {
    sim::LineTiming line(milliseconds(2));
    const Clock::time_point t0{};
    // 11 bytes at 1200 Bd: 110 bits, 91 667 us.
    EXPECT_EQ(line.RequestEnd(t0, 11, 1200), t0 + microseconds(91667));
    // A second request arriving while the first is still coming in follows it.
    EXPECT_EQ(line.RequestEnd(t0 + microseconds(10), 11, 1200), t0 + microseconds(2 * 91667));
    // Later on an idle line it starts when it arrives.
    const Clock::time_point t1 = t0 + std::chrono::seconds(1);
    EXPECT_EQ(line.RequestEnd(t1, 11, 115200), t1 + microseconds(955));

    const std::vector<Clock::time_point> reply = line.ReplyBytes(t1, 10, 115200);
    ASSERT_EQ(reply.size(), 10u);
    EXPECT_EQ(reply.front(), t1 + milliseconds(2) + microseconds(87));
    EXPECT_EQ(reply.back(), t1 + milliseconds(2) + microseconds(869));
    // A reply due while another is still going out waits for the line.
    const std::vector<Clock::time_point> next = line.ReplyBytes(t1, 1, 115200);
    EXPECT_EQ(next.front(), reply.back() + microseconds(87));
}

// A client on the terminal's other end at `rate`, raw, as the serial libraries set it.
class LineClient {
  public:
    ~LineClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool Open(const std::string& path, uint32_t rate) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return false;
        cfmakeraw(&t);
        const speed_t speed = sim::RateToSpeed(rate);
        return cfsetispeed(&t, speed) == 0 && cfsetospeed(&t, speed) == 0 &&
               tcsetattr(fd_, TCSANOW, &t) == 0;
    }
    // Sends an identity request to module 1 and waits for the reply's ten bytes; returns the
    // time from the write to the last byte, or nothing within `limit`.
    std::optional<Clock::duration> RoundTrip(milliseconds limit) {
        drivers::RequestFrame request;
        request.Address = 1;
        request.Command = ReadIdentity;
        const drivers::RequestBytes bytes = drivers::EncodeRequest(request);
        tcflush(fd_, TCIFLUSH);
        const Clock::time_point start = Clock::now();
        if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return std::nullopt;
        std::size_t got = 0;
        while (got < drivers::kReplyFrameSize) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(start + limit - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return std::nullopt;
            uint8_t chunk[32];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n > 0) got += static_cast<std::size_t>(n);
        }
        return Clock::now() - start;
    }

  private:
    int fd_ = -1;
};

struct SpeedCase {
    uint8_t BaudCode;
    uint32_t Rate;
};

// CTest shows the printed case beside the test's name.
void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.Rate << " Bd";
}

class SimWireTimeTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SimWireTimeTest, ARoundTripTakesTheLinesTimeAndTheTurnaround) {
    const SpeedCase c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty", "--baud-code", std::to_string(c.BaudCode)}, false))
        << sim.Error();
    LineClient client;
    ASSERT_TRUE(client.Open(sim.PtyPath(), c.Rate));
    const Clock::duration floor =
        WireTime(drivers::kRequestFrameSize + drivers::kReplyFrameSize, c.Rate) + milliseconds(2);
    // Late side only: scheduling on a loaded machine, never early.
    const Clock::duration tolerance = milliseconds(10) + floor / 20;
    for (int i = 0; i < 3; ++i) {
        const std::optional<Clock::duration> trip = client.RoundTrip(milliseconds(2000));
        ASSERT_TRUE(trip.has_value()) << "no reply at " << c.Rate << " Bd";
        EXPECT_GE(*trip, floor) << c.Rate;
        EXPECT_LE(*trip, floor + tolerance) << c.Rate;
    }
}

TEST_P(SimWireTimeTest, AClientAtAnotherSpeedGetsNoAnswer) {
    const SpeedCase c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty", "--baud-code", std::to_string(c.BaudCode)}, false))
        << sim.Error();
    LineClient client;
    ASSERT_TRUE(client.Open(sim.PtyPath(), c.Rate == 9600 ? 19200 : 9600));
    EXPECT_FALSE(client.RoundTrip(milliseconds(500)).has_value());
}

// A LAN converter passes each datagram's frame to its line, which runs at the speed it was
// set to, the module's (a datagram carries no speed), and sends the reply when the reply's
// last byte is in: the round trip is the line time of both frames and the turnaround.
TEST_P(SimWireTimeTest, OverUdpTheConvertersLineKeepsItsTime) {
    const SpeedCase c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--wire-time", "--baud-code", std::to_string(c.BaudCode)}))
        << sim.Error();
    simtest::UdpClient client(sim.Port());
    const Clock::duration floor =
        WireTime(drivers::kRequestFrameSize + drivers::kReplyFrameSize, c.Rate) + milliseconds(2);
    const Clock::duration tolerance = milliseconds(10) + floor / 20;
    for (uint16_t i = 1; i <= 3; ++i) {
        const Clock::time_point start = Clock::now();
        client.Send(i, simtest::Request(1, ReadIdentity, 0));
        const auto reply = client.Receive(2000);
        const Clock::duration trip = Clock::now() - start;
        ASSERT_TRUE(reply.has_value()) << "no reply at " << c.Rate << " Bd";
        EXPECT_EQ(reply->Transaction, i);
        EXPECT_GE(trip, floor) << c.Rate;
        EXPECT_LE(trip, floor + tolerance) << c.Rate;
    }
}

INSTANTIATE_TEST_SUITE_P(SlowAndFast, SimWireTimeTest,
                         ::testing::Values(SpeedCase{1, 1200}, SpeedCase{8, 115200}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                             return "At" + std::to_string(info.param.Rate) + "Bd";
                         });

}  // namespace
