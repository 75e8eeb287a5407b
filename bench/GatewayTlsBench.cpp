// rq270ctl serve's TLS port against its plain one, measured in one run with certificates made
// as the README makes them:
// - a read of all the gateway's input registers over TLS (after the handshake) against the
//   same read over plain TCP from the same gateway, medians of rounds taking turns: goal 1.5x;
// - a full handshake with the client's certificate checked, on loopback: with TLS 1.2 the
//   client's handshake ends only after the gateway checked its certificate; with TLS 1.3 it
//   ends before, so the time to the first reply (the handshake and one read) is measured.
//   Goal: the median within 10 ms.
// Everything on one CPU, as bench/GatewayBench compares the work of an exchange. Exits 1 when a
// goal is missed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/OneCpu.h"
#include "bench/Ratio.h"
#include "bench/Samples.h"
#include "gateway/ModbusMap.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/FreeTcpPort.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsClient.h"

namespace {

// An odd number of rounds, so that index kRounds / 2 (2 of 0 to 4) is the true middle of the
// sorted round medians.
constexpr int kRounds = 5;
constexpr int kPerRound = 2000;
constexpr int kHandshakes = 200;
constexpr double kReadGoal = 1.5;
constexpr auto kHandshakeGoal = std::chrono::milliseconds(10);

// A Modbus TCP request: the transaction id with its high byte first, protocol 0, six bytes to
// follow, unit 1, function 4, start address 0 and the register count. The count fills only the low
// byte, and a constant above 255 would not compile in these braces. For id 0x0102 the request
// starts 01 02 00 00 00 06.
std::vector<uint8_t> ReadAll(uint16_t id) {
    return {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0, 0, 6, 1, 0x04, 0, 0, 0,
            ctl::kInputRegisterCount};
}
// Seven header bytes, the function code and the byte count come before the data, then two bytes
// for each register.
constexpr std::size_t kReplySize = 9 + 2 * ctl::kInputRegisterCount;

// Tries up to 200 times with 50 ms between, about 10 s in all, because the gateway has only just
// been started. Returns a connected socket that the caller must close, or -1. Each attempt takes a
// new socket, as one whose connect failed cannot portably be used again.
int PlainConnect(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // Without this, Nagle's algorithm could hold back a small request until earlier data
            // is acknowledged, and the delay would count as exchange time.
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// One blocking exchange. Returns empty when the request was not sent whole, and fewer than count
// bytes when the connection ends or fails midway, so callers compare the size with what they
// expect.
std::vector<uint8_t> PlainAsk(int fd, const std::vector<uint8_t>& request, std::size_t count) {
    std::vector<uint8_t> reply(count);
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the bench before it stops the gateway.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return {};
    std::size_t got = 0;
    // TCP may deliver a reply in pieces. Each recv asks only for what is still missing, so it
    // never takes bytes beyond this reply.
    while (got < count) {
        const ssize_t n = recv(fd, reply.data() + got, count - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    reply.resize(got);
    return reply;
}

// Times kPerRound exchanges through ask and returns this round's median in microseconds, while
// adding its samples and failures to all for the figures over the whole run. Only the reply's size
// is checked, not its id or values. A failed exchange is counted, but its time stays among the
// samples.
template <typename Ask>
double MedianRound(Ask ask, Samples& all) {
    Samples round;
    for (int k = 0; k < kPerRound; ++k) {
        const auto start = BenchClock::now();
        if (ask(ReadAll(static_cast<uint16_t>(k))).size() != kReplySize) ++round.Failures;
        round.Add(start, BenchClock::now());
    }
    all.Micros.insert(all.Micros.end(), round.Micros.begin(), round.Micros.end());
    all.Failures += round.Failures;
    return round.Median();
}

}  // namespace

int main() {
    StayOnOneCpu();
    TempDir dir;
    const std::string pki = dir.File("pki");
    // Only the owner may enter the folder that takes the private keys.
    mkdir(pki.c_str(), 0700);
    test_support::TestCertificates certs;
    std::string error;
    if (!certs.Make(pki, RQ_TLS_CONFIG, error)) {
        std::printf("cannot make the certificates: %s\n", error.c_str());
        return 1;
    }
    SimProcess sim;
    // The address must be the one given to the gateway with --address below.
    if (!sim.Start({"--address", "7", "--baud-code", "8"})) {
        std::printf("rq270-sim: %s\n", sim.Error().c_str());
        return 1;
    }
    const int plainPort = test_support::FreeTcpPort();
    const int tlsPort = test_support::FreeTcpPort();
    // Its log (a few lines a handshake) goes nowhere: nobody reads the pipe until the end.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "exec \"$0\" \"$@\" 2>/dev/null",
                                     CtlProcess::ProgramPath(),
                                     "--lan",
                                     "127.0.0.1:" + std::to_string(sim.Port()),
                                     "--address",
                                     "7",
                                     "--baud",
                                     "115200",
                                     "serve",
                                     "--modbus-tcp",
                                     "127.0.0.1:" + std::to_string(plainPort),
                                     "--modbus-tls",
                                     "127.0.0.1:" + std::to_string(tlsPort),
                                     "--cert",
                                     certs.Cert("server-ec"),
                                     "--key",
                                     certs.Key("server-ec"),
                                     "--client-ca",
                                     certs.Cert("ca"),
                                     "--poll",
                                     "300",
                                     "--max-clients",
                                     "16",
                                     "--idle-timeout",
                                     "0"};
    CtlProcess gateway;
    // The shell takes the program's path as $0 and the rest as "$@". Its exec replaces the shell
    // with the gateway in the same process, so the later SIGTERM reaches the gateway itself.
    gateway.StartProgram(argv);
    const int plain = PlainConnect(plainPort);
    test_support::TlsClient tls;
    // The TLS connection is tried only once the plain one is up. Both stay open for all read
    // rounds, so neither connecting nor the handshake enters the read times.
    bool met = plain >= 0 &&
               tls.Connect(tlsPort, certs.Cert("viewer"), certs.Key("viewer"), certs.Cert("ca"));
    if (!met) std::printf("no connection to the gateway: %s\n", tls.Error().c_str());
    // The first whole poll: until then a read of the values is refused (exception 0x0B).
    for (int n = 0; met && n < 200 && PlainAsk(plain, ReadAll(0), kReplySize).size() != kReplySize;
         ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    if (met) {
        Samples viaPlain;
        Samples viaTls;
        std::vector<double> plainMedians;
        std::vector<double> tlsMedians;
        const auto plainAsk = [&](const std::vector<uint8_t>& r) {
            return PlainAsk(plain, r, kReplySize);
        };
        const auto tlsAsk = [&](const std::vector<uint8_t>& r) { return tls.Ask(r, kReplySize); };
        // Alternating the transports in each round lets a slow spell of the machine touch both,
        // rather than weigh on one side of the ratio.
        for (int round = 0; round < kRounds; ++round) {
            plainMedians.push_back(MedianRound(plainAsk, viaPlain));
            tlsMedians.push_back(MedianRound(tlsAsk, viaTls));
        }
        std::sort(plainMedians.begin(), plainMedians.end());
        std::sort(tlsMedians.begin(), tlsMedians.end());
        std::printf(
            "a read of all %d input registers (median of %d rounds of %d), failures "
            "%d/%d:\n",
            ctl::kInputRegisterCount, kRounds, kPerRound, viaTls.Failures, viaPlain.Failures);
        // The medians are the middle of the five round medians; the p99 figures come from all
        // 10,000 samples of each transport.
        std::printf("  medians: TLS %.1f us, plain TCP %.1f us; p99: TLS %.1f us, plain %.1f us\n",
                    tlsMedians[kRounds / 2], plainMedians[kRounds / 2], viaTls.Quantile(0.99),
                    viaPlain.Quantile(0.99));
        // PrintRatio stands first so that the line is printed even when there were failures. The
        // medians are in microseconds: 80 becomes 80e-6 s.
        met = PrintRatio("TLS read vs plain TCP read", Seconds(tlsMedians[kRounds / 2] * 1e-6),
                         Seconds(plainMedians[kRounds / 2] * 1e-6), kReadGoal) &&
              viaTls.Failures == 0 && viaPlain.Failures == 0;

        std::printf(
            "a full handshake with the client's certificate checked (%d each, ECDSA "
            "P-256 certificates, on loopback):\n",
            kHandshakes);
        for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
            Samples shakes;
            for (int n = 0; n < kHandshakes; ++n) {
                // A new client for each sample, made before the clock starts, so that every sample
                // holds a connection and handshake of its own.
                test_support::TlsClient client;
                const auto start = BenchClock::now();
                bool good = client.Connect(tlsPort, certs.Cert("operator"), certs.Key("operator"),
                                           certs.Cert("ca"), version);
                // Under TLS 1.3 the gateway checks the certificate after the client is done.
                if (good && version == TLS1_3_VERSION)
                    good = client.Ask(ReadAll(1), kReplySize).size() == kReplySize;
                // The time is kept for a failed attempt too; the failure count below then makes
                // the goal missed whatever the median is.
                shakes.Add(start, BenchClock::now());
                if (!good) ++shakes.Failures;
            }
            const char* what = version == TLS1_2_VERSION ? "TLS 1.2 handshake"
                                                         : "TLS 1.3 handshake and a first read";
            std::printf("  %s: median %.2f ms, p99 %.2f ms, failures %d\n", what,
                        shakes.Median() / 1000, shakes.Quantile(0.99) / 1000, shakes.Failures);
            // The earlier met comes last on purpose: placed first, a miss would short-circuit past
            // PrintRatio and leave this version's line out. A miss in the reads or in either
            // version still carries through to the exit code.
            met = PrintRatio(what, Seconds(shakes.Median() * 1e-6), Seconds(kHandshakeGoal), 1.0) &&
                  shakes.Failures == 0 && met;
        }
    }
    // Reached after a failed connection as well, so that the gateway is stopped on that path too;
    // plain is then possibly -1.
    if (plain >= 0) close(plain);
    tls.Close();
    gateway.Signal(SIGTERM);
    gateway.Wait(30000);
    return met ? 0 : 1;
}
