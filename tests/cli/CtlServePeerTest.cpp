// rq270ctl serve with clients that are not ours, over UDP and a pseudo-terminal: pymodbus
// (Debian's python3-pymodbus) sends a table of requests and parses every reply
// (serve_conformance.py); a client that sends request after request and never reads a reply
// delays no other; when every place is taken, the connection idle the longest gives way.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ModbusMap.h"
#include "tests/cli/ServeFixture.h"

namespace {

using namespace serve_test;

// Debian's interpreter, where python3-pymodbus lies (another python3 on PATH may lack it).
constexpr const char* kPython = "/usr/bin/python3";

bool HavePymodbus() {
    return CtlProcess::RunProgram({kPython, "-c", "import pymodbus.client"}, {}, 30000).ExitCode ==
           0;
}

std::string Hex(uint32_t word) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

// A read of the module's address register, transaction `id`, and its reply.
std::vector<uint8_t> AddressRead(uint16_t id) {
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 6, 1, 4, 0, ctl::kRegAddress, 0, 1};
    bytes[0] = static_cast<uint8_t>(id >> 8);
    bytes[1] = static_cast<uint8_t>(id);
    return bytes;
}
std::vector<uint8_t> AddressReply(uint16_t id, uint8_t address) {
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 5, 1, 4, 2, 0, address};
    bytes[0] = static_cast<uint8_t>(id >> 8);
    bytes[1] = static_cast<uint8_t>(id);
    return bytes;
}

// A socket closed with its scope.
struct Socket {
    explicit Socket(int fd) : Fd(fd) {}
    ~Socket() {
        if (Fd >= 0) close(Fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int Fd;
};

class ServePeer : public Serve {};

// Each request of the script's table, read-only and --writable: pymodbus parses every reply
// and its bytes are the table's. Of the writes only the good ones reach the module.
TEST_P(ServePeer, PymodbusParsesTheProtocolsAnswerToEachRequestOfTheTable) {
    if (!HavePymodbus()) GTEST_SKIP() << "python3-pymodbus is not installed (scripts/setup)";
    StartModule({"--din", "0x8000A501", "--status", "0x00000104"});
    // The inputs as the module reports them, with its negation applied.
    const CtlResult din = Ctl({"--json", "read", "din"});
    ASSERT_EQ(din.ExitCode, 0) << din.Err;
    ASSERT_TRUE(Contains(din.Out, "\"din\": ")) << din.Out;
    const auto word = static_cast<uint32_t>(
        std::stoul(din.Out.substr(din.Out.find("\"din\": ") + std::string("\"din\": ").size())));
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "--writable" : "read-only");
        std::vector<std::string> options = {"--poll", "600000"};
        if (writable) options.push_back("--writable");
        StartGateway(options);
        {
            const Client client = Connect();
            ASSERT_TRUE(client);
            Polled(client.get());
        }
        std::vector<std::string> script = {kPython,
                                           RQ_SERVE_CONFORMANCE,
                                           std::to_string(port_),
                                           "--din",
                                           Hex(word),
                                           "--status",
                                           "0x00000104",
                                           "--address",
                                           "7",
                                           "--baud",
                                           "115200",
                                           "--registers",
                                           std::to_string(ctl::kInputRegisterCount),
                                           "--version",
                                           RQ_TEST_VERSION};
        if (writable) script.push_back("--writable");
        const CtlResult table = CtlProcess::RunProgram(script, {}, 60000);
        std::cout << table.Out;
        EXPECT_EQ(table.ExitCode, 0) << table.Out << table.Err;
        EXPECT_TRUE(Contains(table.Out, " rows hold\n")) << table.Out;
        const CtlResult end = Stop();
        EXPECT_EQ(end.ExitCode, 0) << end.Err;
        if (!writable) {
            EXPECT_TRUE(Writes().empty());
        }
    }
    // The refused writes sent nothing: neither a coil before the word was known nor a byte
    // count that does not match its quantity.
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 00 00 00 00",
                            "address=7 command=1 channel=64 b=00 08 00 00 00",
                            "address=7 command=1 channel=64 b=00 08 0d 00 00",
                            "address=7 command=1 channel=64 b=00 09 0d 00 00",
                            "address=7 command=1 channel=64 b=00 08 0d 34 12",
                        }));
}

TEST_P(ServePeer, AClientNeverReadingItsRepliesDelaysNoOtherAndLosesItsConnection) {
    StartModule();
    StartGateway({"--poll", "600000"});
    const Client good = Connect();
    ASSERT_TRUE(good);
    Polled(good.get());
    modbus_set_response_timeout(good.get(), 2, 0);

    // Read requests sent as fast as the server takes them and not one reply read, until the
    // replies fill the buffers and the server takes no more (or a million are sent).
    const Socket greedySocket(socket(AF_INET, SOCK_STREAM, 0));
    const int greedy = greedySocket.Fd;
    ASSERT_GE(greedy, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    ASSERT_EQ(connect(greedy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(fcntl(greedy, F_SETFL, fcntl(greedy, F_GETFL) | O_NONBLOCK), 0);
    std::vector<uint8_t> batch;
    for (uint16_t k = 0; k < 1000; ++k) {
        const std::vector<uint8_t> one = AddressRead(k);
        batch.insert(batch.end(), one.begin(), one.end());
    }
    constexpr std::size_t kMost = 1000000 * 12;
    std::size_t sent = 0;
    while (sent < kMost) {
        const std::size_t at = sent % batch.size();
        const ssize_t n = send(greedy, batch.data() + at, batch.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) break;  // the server closed it already
        pollfd writable{greedy, POLLOUT, 0};
        if (poll(&writable, 1, 500) == 0) break;  // half a second without a byte taken
    }

    // The other client's reads are answered as ever (a generous bound for a slow machine).
    Clock::duration worst{};
    for (int k = 0; k < 50; ++k) {
        SCOPED_TRACE(k);
        std::array<uint16_t, 1> value{};
        const auto start = Clock::now();
        ASSERT_EQ(modbus_read_input_registers(good.get(), ctl::kRegAddress, 1, value.data()), 1)
            << modbus_strerror(errno) << " after " << sent / 12 << " requests of the other";
        worst = std::max(worst, Clock::now() - start);
        EXPECT_EQ(value[0], 7);
    }
    EXPECT_LT(worst, std::chrono::milliseconds(500));

    // The client that does not read loses its connection.
    pollfd closed{greedy, POLLRDHUP, 0};
    EXPECT_EQ(poll(&closed, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())), 1)
        << "the server kept the connection";
    EXPECT_NE(closed.revents & (POLLRDHUP | POLLHUP | POLLERR), 0);
    std::array<uint16_t, 1> value{};
    EXPECT_EQ(modbus_read_input_registers(good.get(), ctl::kRegAddress, 1, value.data()), 1)
        << modbus_strerror(errno);
}

TEST_P(ServePeer, WhenEveryPlaceIsTakenTheConnectionIdleLongestGivesWay) {
    StartModule();
    StartGateway({"--poll", "600000", "--max-clients", "8", "--idle-timeout", "2"});
    {
        const Client first = Connect();  // once it listens and has polled
        ASSERT_TRUE(first);
        Polled(first.get());
        modbus_close(first.get());  // modbus_free alone would leave its place taken
    }
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (uint16_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        idle.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(idle.back()->Connected());
        // The first asks until the first poll is in; each is answered once, one after another.
        std::vector<uint8_t> reply;
        for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
            idle.back()->Send(AddressRead(k));
            reply = idle.back()->Receive(11);
            if (reply == AddressReply(k, 7)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(reply, AddressReply(k, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // All eight silent for half the idle timeout: a ninth client is served, in the place of the
    // one silent longest.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    const Client ninth = Connect();
    ASSERT_TRUE(ninth);
    std::array<uint16_t, 1> value{};
    EXPECT_EQ(modbus_read_input_registers(ninth.get(), ctl::kRegAddress, 1, value.data()), 1)
        << modbus_strerror(errno);
    EXPECT_EQ(value[0], 7);
    EXPECT_TRUE(idle.front()->ClosedByServer());
    // The others keep theirs.
    idle[1]->Send(AddressRead(100));
    EXPECT_EQ(idle[1]->Receive(11), AddressReply(100, 7));
    // Past the idle timeout the silent ones are closed.
    EXPECT_TRUE(idle[2]->ClosedByServer());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ServePeer, ::testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
