#pragma once
// The gateway's test fixture: rq270ctl serve on a free loopback port in front of rq270-sim (over
// UDP or a pseudo-terminal), libmodbus clients of it, and a raw TCP connection for what no
// client library would send.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ModbusMap.h"
#include "tests/cli/CtlFixture.h"
#include "tests/support/FreeTcpPort.h"

namespace serve_test {

using namespace ctl_test;

using Clock = std::chrono::steady_clock;

inline constexpr auto kBound =
    std::chrono::seconds(20);  // catches a hang, never reached when right

inline uint32_t Word32(const uint16_t* at) {
    return static_cast<uint32_t>(at[0]) << 16 | at[1];
}

inline float Float(const uint16_t* at) {
    const uint32_t bits = Word32(at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// 0 when a libmodbus read gave `result` = the `count` asked, otherwise the errno it left
// (EMBXGTAR for exception 0x0B, a value not served as data).
inline int Refusal(int result, int count) {
    return result == count ? 0 : errno;
}

using Client = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

// A plain TCP connection, for what a libmodbus client would never send.
class RawConnection {
  public:
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const timeval wait{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawConnection() { close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    void Send(const std::vector<uint8_t>& bytes) const {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next `count` bytes the server sends (fewer when it closes or stays silent).
    std::vector<uint8_t> Receive(std::size_t count) const {
        std::vector<uint8_t> bytes(count);
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = recv(fd_, bytes.data() + got, count - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
    // True when the server closed the connection (rather than answered or kept silent).
    bool ClosedByServer() const {
        uint8_t byte = 0;
        for (;;) {
            const ssize_t got = recv(fd_, &byte, 1, 0);
            if (got == 0) return true;
            if (got < 0) return errno == ECONNRESET;
        }
    }

  private:
    int fd_;
    bool connected_ = false;
};

class Serve : public CtlTest {
  protected:
    Serve() { speed = 115200; }

    void TearDown() override {
        if (gatewayStarted_) Stop();
        CtlTest::TearDown();
    }

    // rq270ctl serve on a free loopback port with `options` after the command.
    void StartGateway(const std::vector<std::string>& options,
                      const std::string& address = "127.0.0.1") {
        port_ = test_support::FreeTcpPort();
        ASSERT_GT(port_, 0);
        std::vector<std::string> command = {"serve", "--modbus-tcp",
                                            address + ":" + std::to_string(port_)};
        command.insert(command.end(), options.begin(), options.end());
        ASSERT_TRUE(gateway_.Start(Args(command), Environment()));
        gatewayStarted_ = true;
    }
    // SIGTERM, as systemd stops it: it ends by itself with exit code 0.
    CtlResult Stop() {
        gateway_.Signal(SIGTERM);
        gatewayStarted_ = false;
        return gateway_.Wait(30000);
    }

    // A libmodbus client of the gateway, connected once the gateway listens.
    Client Connect(const char* host = "127.0.0.1") const {
        for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
            Client client(modbus_new_tcp_pi(host, std::to_string(port_).c_str()), modbus_free);
            modbus_set_slave(client.get(), 1);
            modbus_set_response_timeout(client.get(), 10, 0);
            if (modbus_connect(client.get()) == 0) return client;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the gateway does not listen on port " << port_;
        return Client(nullptr, modbus_free);
    }
    std::array<uint16_t, ctl::kInputRegisterCount> Registers(modbus_t* client) const {
        std::array<uint16_t, ctl::kInputRegisterCount> r{};
        EXPECT_EQ(modbus_read_input_registers(client, 0, ctl::kInputRegisterCount, r.data()),
                  ctl::kInputRegisterCount)
            << modbus_strerror(errno);
        return r;
    }
    // The input registers once a read of them is answered and `done` holds for them; fails
    // the test after the bound.
    std::array<uint16_t, ctl::kInputRegisterCount> RegistersWhen(
        modbus_t* client,
        const std::function<bool(const std::array<uint16_t, ctl::kInputRegisterCount>&)>& done)
        const {
        std::array<uint16_t, ctl::kInputRegisterCount> r{};
        for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
            if (modbus_read_input_registers(client, 0, ctl::kInputRegisterCount, r.data()) ==
                    ctl::kInputRegisterCount &&
                done(r))
                return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the registers did not come to the state waited for";
        return r;
    }
    // The registers once a read of them all is answered: every value read once (until then
    // the read gets exception 0x0B).
    std::array<uint16_t, ctl::kInputRegisterCount> Polled(modbus_t* client) const {
        std::array<uint16_t, ctl::kInputRegisterCount> r{};
        for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
            if (modbus_read_input_registers(client, 0, ctl::kInputRegisterCount, r.data()) ==
                    ctl::kInputRegisterCount &&
                Word32(&r[ctl::kRegAgeMs]) != ctl::kAgeUnknown)
                return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no read of the whole map was answered";
        return r;
    }
    // The registers from the age on, which are always served, once `done` holds for them
    // (`r` indexed as the whole map); fails the test after the bound.
    std::array<uint16_t, ctl::kInputRegisterCount> CountersWhen(
        modbus_t* client,
        const std::function<bool(const std::array<uint16_t, ctl::kInputRegisterCount>&)>& done)
        const {
        std::array<uint16_t, ctl::kInputRegisterCount> r{};
        constexpr int kFrom = ctl::kRegAgeMs;
        constexpr int kCount = ctl::kInputRegisterCount - kFrom;
        for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
            EXPECT_EQ(modbus_read_input_registers(client, kFrom, kCount, &r[kFrom]), kCount)
                << modbus_strerror(errno);
            if (done(r)) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the registers did not come to the state waited for";
        return r;
    }
    // A write of all 32 coils, which sets the output word even while it is unknown; true when
    // the gateway answered it.
    bool WriteAllCoils(modbus_t* client, uint32_t word) const {
        std::array<uint8_t, ctl::kCoilCount> bits{};
        for (int n = 0; n < ctl::kCoilCount; ++n) bits[n] = (word >> n) & 1;
        return modbus_write_bits(client, 0, ctl::kCoilCount, bits.data()) == ctl::kCoilCount;
    }

    // The module as StartModule starts it, where it can be started again by RestartModule:
    // on its UDP port, or behind a symbolic link that the port map names instead of its
    // pseudo-terminal.
    void StartLastingModule(std::vector<std::string> extra = {}) {
        if (GetParam() == Path::Pty) extra.insert(extra.end(), {"--pty-link", ModuleLinkPath()});
        StartModule(extra);
        if (GetParam() == Path::Pty) dir.Write("ports.map", "COM1=" + ModuleLinkPath() + "\n");
        lastingPort_ = sim.Port();
    }
    // Stops the module and starts it at the same place with `extra` (its configuration memory
    // kept in its file): a module power-cycled, or another one put in its place.
    void RestartModule(std::vector<std::string> extra = {}) {
        ASSERT_TRUE(sim.Running());
        sim.Stop();
        if (GetParam() == Path::Udp)
            extra.insert(extra.end(), {"--udp-port", std::to_string(lastingPort_)});
        StartLastingModule(extra);
    }
    // rq270ctl `command` to the module over UDP on either path, beside a gateway that holds
    // the pseudo-terminal (on that path the module must serve UDP too: "--udp-port", "0").
    CtlResult CtlOverUdp(const std::vector<std::string>& command) const {
        std::vector<std::string> args = {"--lan",         "127.0.0.1:" + std::to_string(sim.Port()),
                                         "--udp-timeout", "300",
                                         "--address",     "7",
                                         "--baud",        std::to_string(speed)};
        args.insert(args.end(), command.begin(), command.end());
        return CtlProcess::Run(args, Environment());
    }
    std::string ModuleLinkPath() const { return dir.File("module.tty"); }
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const std::string& request : Requests())
            if (Contains(request, " command=1 ")) writes.push_back(request);
        return writes;
    }

    int port_ = 0;
    uint16_t lastingPort_ = 0;  // the UDP port a restarted module keeps
    CtlProcess gateway_;
    bool gatewayStarted_ = false;
};

}  // namespace serve_test
