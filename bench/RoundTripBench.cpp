// Round trip of one ReadChannel through the program's adapter, TRQ1417.DLL, UDP loopback and
// rq270-sim, against the floor of one loopback exchange (a bare UDP ping-pong of the same
// datagram sizes, the echo in a process of its own like rq270-sim) and against libmodbus
// reading four registers over TCP loopback; then the virtual module's sustained request rate
// from four clients at once. Prints medians and their ratios; the ratio to the ping-pong has
// a goal (at most 1.2 with no trace, at most 2 with the libraries' text trace on) and so has
// the sustained rate (no request lost or answered wrongly). The program exits 1 when any is
// missed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoopbackAnchors.h"
#include "bench/OneCpu.h"
#include "bench/Samples.h"
#include "drivers/Frame.h"
#include "drivers/ResultCodes.h"
#include "link/Txxx417.h"
#include "platform/DynamicLibrary.h"
#include "protocol/ParamBlock.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr int kRounds = 5;  // the three kinds take turns, so drift hits all alike
constexpr int kPerRound = 2000;
constexpr int kWarmUp = 200;
constexpr int kClients = 4;
constexpr auto kSustainFor = std::chrono::seconds(3);
constexpr uint32_t kTimeoutMs = 1000;
constexpr double kRoundTripGoal = 1.2;  // ReadChannel against the bare ping-pong
constexpr double kTracedGoal = 2.0;     // the same with the text trace on

LinkParamBlock LanParams(const char* ip, uint16_t port) {
    LinkParamBlock params{};
    StoreTextAddress(params, ip);
    params[1] = port;
    params[2] = kTimeoutMs;
    return params;
}

Samples ReadChannelRoundTrips(uint32_t handle, int count) {
    Samples samples;
    ReplyBuffer reply{};
    for (int i = 0; i < count; ++i) {
        uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, result = 0xFF;
        const auto start = BenchClock::now();
        ModuleRequest(ikLanConverter, handle, 1, ReadChannel, 0, b0, b1, b2, b3, b4, result, reply);
        const auto end = BenchClock::now();
        if (result == 0) {
            samples.Add(start, end);
        } else {
            ++samples.Failures;
        }
    }
    return samples;
}

// The same request as bare datagrams to rq270-sim, without adapter or library: the part of
// the round trip that is the virtual module's own.
Samples RawSimExchanges(uint16_t port, int count) {
    Samples samples;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(port);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        samples.Failures = count;
        return samples;
    }
    const drivers::RequestFrame request{1, ReadChannel, 0, {}};
    uint8_t reply[64];
    for (int i = 0; i < count; ++i) {
        const auto datagram = drivers::EncodeRequestDatagram(static_cast<uint16_t>(i), request);
        const auto start = BenchClock::now();
        const bool ok =
            send(fd, datagram.data(), datagram.size(), 0) ==
                static_cast<ssize_t>(datagram.size()) &&
            recv(fd, reply, sizeof reply, 0) == static_cast<ssize_t>(drivers::kReplyDatagramSize);
        const auto end = BenchClock::now();
        if (ok && reply[0] == datagram[0] && reply[1] == datagram[1]) {
            samples.Add(start, end);
        } else {
            ++samples.Failures;
        }
    }
    close(fd);
    return samples;
}

void Append(Samples& all, const Samples& more) {
    all.Micros.insert(all.Micros.end(), more.Micros.begin(), more.Micros.end());
    all.Failures += more.Failures;
}

void PrintRow(const char* name, const Samples& samples) {
    std::printf("  %-44s %8.1f %8.1f %8zu %6d\n", name, samples.Median(), samples.Quantile(0.9),
                samples.Micros.size(), samples.Failures);
}

struct ClientTally {
    long Good = 0;
    long Lost = 0;   // timeouts
    long Wrong = 0;  // another code, or a value that is not the module's
};

// Four links of the LAN library, each on its own thread, each reading a configuration byte
// whose value it knows, as fast as the module answers.
int SustainedRate(uint16_t port) {
    platform::DynamicLibrary library;
    if (!library.Load(kInterfaceLibraryFiles[ikLanConverter])) {
        std::printf("cannot load %s: %s\n", kInterfaceLibraryFiles[ikLanConverter],
                    library.ErrorText().c_str());
        return 1;
    }
    const auto init = reinterpret_cast<TInitParamsFn>(library.Symbol("TRQ1417_Init"));
    const auto send = reinterpret_cast<TSendFn>(library.Symbol("TRQ1417_Send"));
    const auto done = reinterpret_cast<TDoneFn>(library.Symbol("TRQ1417_Done"));
    if (init == nullptr || send == nullptr || done == nullptr) return 1;

    const char ip[] = "127.0.0.1";
    const LinkParamBlock params = LanParams(ip, port);
    const uint8_t addresses[kClients] = {62, 63, 16, 33};
    std::array<uint32_t, kClients> handles{};
    std::array<uint8_t, kClients> expected{};
    auto readConfig = [&](int client, uint8_t& value) {
        RequestRecord request{};
        request[0] = 1;
        request[1] = ReadConfig;
        request[4] = request[5] = addresses[client];
        ReplyBuffer reply{};
        uint32_t extra = 0, result = 0;
        const uint32_t code = send(handles[client], request.data(), reply.data(), &extra, &result);
        value = static_cast<uint8_t>(reply[2]);
        return code;
    };
    for (int client = 0; client < kClients; ++client) {
        if (init(&handles[client], params.data()) != drivers::rcOk ||
            readConfig(client, expected[client]) != drivers::rcOk) {
            std::printf("client %d cannot reach the module\n", client);
            return 1;
        }
    }

    std::array<ClientTally, kClients> tallies{};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int client = 0; client < kClients; ++client) {
        threads.emplace_back([&, client] {
            while (!go) std::this_thread::yield();
            const auto end = BenchClock::now() + kSustainFor;
            ClientTally& tally = tallies[client];
            while (BenchClock::now() < end) {
                uint8_t value = 0;
                const uint32_t code = readConfig(client, value);
                if (code == drivers::rcTimeout) {
                    ++tally.Lost;
                } else if (code != drivers::rcOk || value != expected[client]) {
                    ++tally.Wrong;
                } else {
                    ++tally.Good;
                }
            }
        });
    }
    const auto start = BenchClock::now();
    go = true;
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();

    ClientTally total;
    std::printf(
        "\nSustained rate of rq270-sim, %d clients at once for %.1f s, goal: none lost "
        "or wrong:\n",
        kClients, seconds);
    for (int client = 0; client < kClients; ++client) {
        const ClientTally& t = tallies[client];
        std::printf("  client %d: %8.0f requests/s  (%ld good, %ld lost, %ld wrong)\n", client,
                    static_cast<double>(t.Good) / seconds, t.Good, t.Lost, t.Wrong);
        total.Good += t.Good;
        total.Lost += t.Lost;
        total.Wrong += t.Wrong;
        done(&handles[client]);
    }
    std::printf("  all:      %8.0f requests/s  (%ld good, %ld lost, %ld wrong)\n",
                static_cast<double>(total.Good) / seconds, total.Good, total.Lost, total.Wrong);
    const bool met = total.Lost == 0 && total.Wrong == 0;
    std::printf("  %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}

}  // namespace

int main() {
    StayOnOneCpu();
    // The echo process is forked first, while this process has no thread and no child's
    // pipes yet.
    UdpEchoServer echoProcess(true);
    SimProcess sim;
    if (!sim.Start({})) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return 1;
    }
    const char ip[] = "127.0.0.1";
    uint32_t handle = 0;
    const uint32_t opened = LinkOpen(ikLanConverter, &handle, LanParams(ip, sim.Port()));
    if (opened != 0 || LinkSetConfig(ikLanConverter, handle, 9600, kTimeoutMs, 2) != 0) {
        std::printf("the LAN link does not open: %s\n",
                    rqlink::LinkResultText(ikLanConverter, opened).c_str());
        return 1;
    }
    // A second link of the same library, opened with the text trace on (the library reads
    // RQ270_TRACE when it opens a link); the first stays untraced.
    char traceDirectory[] = "/tmp/rq270-bench-XXXXXX";
    if (mkdtemp(traceDirectory) == nullptr) {
        std::printf("no folder for the trace\n");
        return 1;
    }
    const std::string tracePath = std::string(traceDirectory) + "/trace.txt";
    setenv("RQ270_TRACE", tracePath.c_str(), 1);
    uint32_t traced = 0;
    const uint32_t tracedOpened = LinkOpen(ikLanConverter, &traced, LanParams(ip, sim.Port()));
    unsetenv("RQ270_TRACE");
    if (tracedOpened != 0 || LinkSetConfig(ikLanConverter, traced, 9600, kTimeoutMs, 2) != 0) {
        std::printf("the traced LAN link does not open\n");
        return 1;
    }
    UdpEchoServer echoThread(false);
    ModbusServer modbus;
    if (!echoProcess.Valid() || !echoThread.Valid() || !modbus.Valid()) {
        std::printf("the loopback servers do not start\n");
        return 1;
    }

    ReadChannelRoundTrips(handle, kWarmUp);
    ReadChannelRoundTrips(traced, kWarmUp);
    UdpPingPong(echoProcess.Port(), kWarmUp);
    UdpPingPong(echoThread.Port(), kWarmUp);
    ModbusReads(modbus.Port(), kWarmUp);
    RawSimExchanges(sim.Port(), kWarmUp);
    Samples library, withTrace, raw, udp, udpThread, tcp;
    for (int round = 0; round < kRounds; ++round) {
        Append(library, ReadChannelRoundTrips(handle, kPerRound));
        Append(withTrace, ReadChannelRoundTrips(traced, kPerRound));
        Append(raw, RawSimExchanges(sim.Port(), kPerRound));
        Append(udp, UdpPingPong(echoProcess.Port(), kPerRound));
        Append(udpThread, UdpPingPong(echoThread.Port(), kPerRound));
        Append(tcp, ModbusReads(modbus.Port(), kPerRound));
    }
    // The adapter binds the library of its latest link only; the first link is closed through
    // the library's own export.
    LinkClose(ikLanConverter, &traced);
    platform::DynamicLibrary lan;
    if (lan.Load(kInterfaceLibraryFiles[ikLanConverter])) {
        if (const auto done = reinterpret_cast<TDoneFn>(lan.Symbol("TRQ1417_Done"))) done(&handle);
    }
    std::error_code ignored;
    const auto traceBytes = std::filesystem::file_size(tracePath, ignored);
    std::filesystem::remove_all(traceDirectory, ignored);

    std::printf("Round trip on loopback, microseconds:\n");
    std::printf("  %-44s %8s %8s %8s %6s\n", "", "median", "p90", "samples", "failed");
    PrintRow("ReadChannel: adapter + TRQ1417.DLL + rq270-sim", library);
    PrintRow("  the same with the text trace on", withTrace);
    PrintRow("  the same frames straight to rq270-sim", raw);
    const std::string pingPong = "bare UDP ping-pong, " +
                                 std::to_string(drivers::kRequestDatagramSize) + " + " +
                                 std::to_string(drivers::kReplyDatagramSize) + " bytes, process";
    PrintRow(pingPong.c_str(), udp);
    PrintRow("  the same with the echo on a thread", udpThread);
    PrintRow("libmodbus, 4 registers over TCP", tcp);
    std::printf("Ratios of the medians:\n");
    const double ratio = library.Median() / udp.Median();
    const bool met = ratio <= kRoundTripGoal;
    std::printf("  ReadChannel / UDP ping-pong:         %.2f  goal <= %.1f: %s\n", ratio,
                kRoundTripGoal, met ? "met" : "NOT met");
    const double tracedRatio = withTrace.Median() / udp.Median();
    const bool tracedMet = tracedRatio <= kTracedGoal && traceBytes > 0;
    std::printf(
        "  ReadChannel traced / UDP ping-pong:  %.2f  goal <= %.1f: %s (%ju bytes of "
        "trace)\n",
        tracedRatio, kTracedGoal, tracedMet ? "met" : "NOT met",
        static_cast<uintmax_t>(traceBytes));
    std::printf("  ReadChannel / UDP ping-pong, thread: %.2f\n",
                library.Median() / udpThread.Median());
    std::printf("  ReadChannel / libmodbus:             %.2f\n", library.Median() / tcp.Median());

    const int sustained = SustainedRate(sim.Port());
    return met && tracedMet ? sustained : 1;
}
