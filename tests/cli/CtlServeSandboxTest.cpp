// rq270ctl serve under strace, over UDP and a pseudo-terminal: every system call it makes
// while it polls, answers reads, writes coils under the write lock and closes a bad client,
// and every socket it opens, is one the example unit's sandbox allows
// (tests/packaging/unit_allows_trace.sh). systemd would kill or refuse what the filter does
// not list, and no test here runs under systemd itself.
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ModbusMap.h"
#include "tests/cli/ServeFixture.h"
#include "tests/support/FreeTcpPort.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsClient.h"

namespace {

using namespace serve_test;

constexpr const char* kStrace = "/usr/bin/strace";

// The first child of process `parent` (the program strace started), or -1.
pid_t FirstChild(pid_t parent) {
    for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                               std::to_string(parent) + "/children");
        pid_t child = -1;
        if (children >> child) return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

class ServeSandbox : public Serve {};

TEST_P(ServeSandbox, EverySystemCallOfTheGatewayIsOneTheExampleUnitAllows) {
#ifdef RQ_SANITIZED
    GTEST_SKIP() << "the sanitizers make system calls of their own";
#endif
    if (CtlProcess::RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}).ExitCode !=
        0)
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (CtlProcess::RunProgram({"/bin/sh", "-c", "command -v systemd-analyze"}).ExitCode != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    StartModule();
    port_ = test_support::FreeTcpPort();
    ASSERT_GT(port_, 0);
    const std::string trace = dir.File("serve.trace");
    std::vector<std::string> argv = {
        kStrace, "-f", "-qq", "-o", trace, "--", CtlProcess::ProgramPath()};
    for (const std::string& arg :
         Args({"serve", "--modbus-tcp", "127.0.0.1:" + std::to_string(port_), "--poll", "100",
               "--writable"}))
        argv.push_back(arg);
    CtlProcess traced;
    ASSERT_TRUE(traced.StartProgram(argv, Environment()));
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
        std::array<uint8_t, ctl::kDiscreteInputCount> bits{};
        EXPECT_EQ(modbus_read_input_bits(client.get(), 0, ctl::kDiscreteInputCount, bits.data()),
                  ctl::kDiscreteInputCount);
        // The whole word first: until then a write of some coils is refused.
        EXPECT_TRUE(WriteAllCoils(client.get(), 0));
        EXPECT_EQ(modbus_write_bit(client.get(), 3, 1), 1) << modbus_strerror(errno);
        const uint8_t four[] = {1, 0, 1, 1};
        EXPECT_EQ(modbus_write_bits(client.get(), 8, 4, four), 4) << modbus_strerror(errno);
        EXPECT_EQ(modbus_read_bits(client.get(), 0, ctl::kCoilCount, bits.data()), ctl::kCoilCount);
        std::array<uint16_t, 1> beyond{};
        EXPECT_EQ(
            modbus_read_input_registers(client.get(), ctl::kInputRegisterCount, 1, beyond.data()),
            -1);
        RawConnection bad(port_);
        ASSERT_TRUE(bad.Connected());
        bad.Send({0, 1, 0x12, 0x34, 0, 6, 1, 4, 0, 0, 0, 2});
        EXPECT_TRUE(bad.ClosedByServer());
        EXPECT_EQ(Registers(client.get())[ctl::kRegAddress], 7);
    }
    // SIGTERM to the gateway itself, as systemd stops it; strace ends with it.
    const pid_t gateway = FirstChild(traced.Pid());
    ASSERT_GT(gateway, 0);
    ASSERT_EQ(kill(gateway, SIGTERM), 0);
    const CtlResult end = traced.Wait(30000);
    EXPECT_EQ(end.ExitCode, 0) << end.Err;
    EXPECT_EQ(Writes().size(), 3u);

    const CtlResult check =
        CtlProcess::RunProgram({"/bin/bash", RQ_UNIT_ALLOWS_TRACE, RQ_SERVE_UNIT, trace});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
}

// The same with the TLS port: the key read (with its passphrase), handshakes that pass and
// one that fails, a read and an Operator's writes in TLS, the audit appended.
TEST_P(ServeSandbox, TheTlsPortsSystemCallsAreOnesTheExampleUnitAllows) {
#ifdef RQ_SANITIZED
    GTEST_SKIP() << "the sanitizers make system calls of their own";
#endif
    if (CtlProcess::RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}).ExitCode !=
        0)
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (CtlProcess::RunProgram({"/bin/sh", "-c", "command -v systemd-analyze"}).ExitCode != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    ASSERT_EQ(mkdir(dir.File("pki").c_str(), 0700), 0);
    test_support::TestCertificates certs;
    std::string error;
    ASSERT_TRUE(certs.Make(dir.File("pki"), RQ_TLS_CONFIG, error)) << error;
    StartModule();
    port_ = test_support::FreeTcpPort();
    const int tlsPort = test_support::FreeTcpPort();
    const std::string trace = dir.File("serve.trace");
    std::vector<std::string> argv = {
        kStrace, "-f", "-qq", "-o", trace, "--", CtlProcess::ProgramPath()};
    for (const std::string& arg :
         Args({"serve", "--modbus-tcp", "127.0.0.1:" + std::to_string(port_), "--modbus-tls",
               "127.0.0.1:" + std::to_string(tlsPort), "--cert", certs.Cert("server-rsa"), "--key",
               certs.Key("server-rsa"), "--key-passphrase-file", certs.Passphrase(), "--client-ca",
               certs.Cert("ca"), "--audit", dir.File("audit.json"), "--poll", "100"}))
        argv.push_back(arg);
    CtlProcess traced;
    ASSERT_TRUE(traced.StartProgram(argv, Environment()));
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
        test_support::TlsClient operatorClient;
        ASSERT_TRUE(operatorClient.Connect(tlsPort, certs.Cert("operator"), certs.Key("operator"),
                                           certs.Cert("ca")))
            << operatorClient.Error();
        // Read the address register; write all 32 coils off, then coil 3 on.
        EXPECT_EQ(
            operatorClient.Ask({0, 1, 0, 0, 0, 6, 1, 4, 0, ctl::kRegAddress, 0, 1}, 11).size(),
            11u);
        const std::vector<uint8_t> all = {0, 2, 0, 0, 0, 11, 1, 15, 0, 0, 0, 32, 4, 0, 0, 0, 0};
        EXPECT_EQ(operatorClient.Ask(all, 12).size(), 12u);
        const std::vector<uint8_t> coil3 = {0, 3, 0, 0, 0, 6, 1, 5, 0, 3, 0xFF, 0};
        EXPECT_EQ(operatorClient.Ask(coil3, 12), coil3);
        test_support::TlsClient stranger;
        stranger.Connect(tlsPort, certs.Cert("stranger"), certs.Key("stranger"), certs.Cert("ca"));
        EXPECT_TRUE(stranger.Ask({0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0, 1}, 11).empty());
    }
    const pid_t gateway = FirstChild(traced.Pid());
    ASSERT_GT(gateway, 0);
    ASSERT_EQ(kill(gateway, SIGTERM), 0);
    const CtlResult end = traced.Wait(30000);
    EXPECT_EQ(end.ExitCode, 0) << end.Err;
    EXPECT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Lines(dir.Read("audit.json")).size(), 2u);

    const CtlResult check =
        CtlProcess::RunProgram({"/bin/bash", RQ_UNIT_ALLOWS_TRACE, RQ_SERVE_UNIT, trace});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ServeSandbox, ::testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
