// rq270ctl serve against its floors, measured in one run:
// - a Modbus read of all the gateway's input registers against the same read from a libmodbus
//   server that holds as many registers in memory (in a process of its own, as the gateway
//   is): the floor of the protocol stack, goal 1.2x (medians, the two taking turns);
// - the age of the data the gateway serves, sampled for a while, against one poll interval
//   plus one line round trip (request, turnaround and reply on the line), with rq270-sim over
//   UDP keeping the line's time at 9600 and at 115200 Bd; goal: the largest age within it.
// Exits 1 when a goal is missed.
#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/OneCpu.h"
#include "bench/Ratio.h"
#include "bench/Samples.h"
#include "cli/Scan.h"
#include "gateway/ModbusMap.h"
#include "link/Dekl.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/FreeTcpPort.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr int kRounds = 5;
constexpr int kPerRound = 2000;
constexpr double kReadGoal = 1.2;
constexpr auto kAgeWatch = std::chrono::seconds(4);
// Longer than a pass over the eight values at 9600 Bd, so that the interval is kept.
constexpr uint32_t kPollMs = 300;

// The libmodbus server in a child process: the input registers in memory, one client.
pid_t StartReference(int port) {
    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    const int listener = modbus_tcp_listen(context, 1);
    const pid_t child = fork();
    if (child != 0) {
        close(listener);
        modbus_free(context);
        return child;
    }
    modbus_mapping_t* mapping = modbus_mapping_new(0, 0, 0, ctl::kInputRegisterCount);
    int server = listener;
    for (;;) {
        if (modbus_tcp_accept(context, &server) < 0) _exit(0);
        std::array<uint8_t, MODBUS_TCP_MAX_ADU_LENGTH> query{};
        for (int size; (size = modbus_receive(context, query.data())) >= 0;)
            if (size > 0) modbus_reply(context, query.data(), size, mapping);
        modbus_close(context);
    }
}

modbus_t* Connect(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        modbus_t* client = modbus_new_tcp("127.0.0.1", port);
        modbus_set_slave(client, 1);
        if (modbus_connect(client) == 0) return client;
        modbus_free(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

double MedianRead(modbus_t* client, Samples& all) {
    Samples round;
    std::array<uint16_t, ctl::kInputRegisterCount> registers{};
    for (int k = 0; k < kPerRound; ++k) {
        const auto start = BenchClock::now();
        if (modbus_read_input_registers(client, 0, ctl::kInputRegisterCount, registers.data()) !=
            ctl::kInputRegisterCount)
            ++round.Failures;
        round.Add(start, BenchClock::now());
    }
    all.Micros.insert(all.Micros.end(), round.Micros.begin(), round.Micros.end());
    all.Failures += round.Failures;
    return round.Median();
}

uint32_t Word32(const uint16_t* at) {
    return static_cast<uint32_t>(at[0]) << 16 | at[1];
}

std::vector<std::string> Gateway(int port, uint16_t simPort, uint32_t rate) {
    return {"--lan",
            "127.0.0.1:" + std::to_string(simPort),
            "--address",
            "7",
            "--baud",
            std::to_string(rate),
            "serve",
            "--modbus-tcp",
            "127.0.0.1:" + std::to_string(port),
            "--poll",
            std::to_string(kPollMs)};
}

bool ReadBench() {
    SimProcess sim;
    if (!sim.Start({"--address", "7", "--baud-code", "8"})) {
        std::printf("rq270-sim: %s\n", sim.Error().c_str());
        return false;
    }
    const int gatewayPort = test_support::FreeTcpPort();
    CtlProcess gateway;
    gateway.Start(Gateway(gatewayPort, sim.Port(), 115200));
    const int referencePort = test_support::FreeTcpPort();
    const pid_t reference = StartReference(referencePort);
    modbus_t* toGateway = Connect(gatewayPort);
    modbus_t* toReference = Connect(referencePort);
    bool met = false;
    if (toGateway != nullptr && toReference != nullptr) {
        // The first whole poll: until then a read of the values is refused (exception 0x0B).
        std::array<uint16_t, ctl::kInputRegisterCount> first{};
        for (const auto end = BenchClock::now() + std::chrono::seconds(30);
             BenchClock::now() < end &&
             modbus_read_input_registers(toGateway, 0, ctl::kInputRegisterCount, first.data()) !=
                 ctl::kInputRegisterCount;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Samples viaGateway;
        Samples inMemory;
        std::vector<double> gatewayMedians;
        std::vector<double> referenceMedians;
        for (int round = 0; round < kRounds; ++round) {
            gatewayMedians.push_back(MedianRead(toGateway, viaGateway));
            referenceMedians.push_back(MedianRead(toReference, inMemory));
        }
        std::sort(gatewayMedians.begin(), gatewayMedians.end());
        std::sort(referenceMedians.begin(), referenceMedians.end());
        std::printf(
            "a read of the %d input registers (median of %d rounds of %d), failures %d/%d:\n",
            ctl::kInputRegisterCount, kRounds, kPerRound, viaGateway.Failures, inMemory.Failures);
        std::printf("  medians: gateway %.1f us, in memory %.1f us\n", gatewayMedians[kRounds / 2],
                    referenceMedians[kRounds / 2]);
        met = PrintRatio("rq270ctl serve vs libmodbus in memory",
                         Seconds(gatewayMedians[kRounds / 2] * 1e-6),
                         Seconds(referenceMedians[kRounds / 2] * 1e-6), kReadGoal) &&
              viaGateway.Failures == 0;
    } else {
        std::printf("cannot connect to the gateway or the reference server\n");
    }
    if (toGateway != nullptr) modbus_free(toGateway);
    if (toReference != nullptr) modbus_free(toReference);
    kill(reference, SIGTERM);
    waitpid(reference, nullptr, 0);
    gateway.Signal(SIGTERM);
    gateway.Wait();
    return met;
}

bool AgeBench(uint32_t rate) {
    uint8_t code = 0;
    rqlink::TryBaudRateToCode(rate, code);
    SimProcess sim;
    if (!sim.Start({"--wire-time", "--address", "7", "--baud-code", std::to_string(code)})) {
        std::printf("rq270-sim: %s\n", sim.Error().c_str());
        return false;
    }
    const int port = test_support::FreeTcpPort();
    CtlProcess gateway;
    gateway.Start(Gateway(port, sim.Port(), rate));
    modbus_t* client = Connect(port);
    bool met = false;
    if (client != nullptr) {
        std::array<uint16_t, 4> r{};
        uint32_t largest = 0;
        int samples = 0;
        auto end = BenchClock::now() + std::chrono::seconds(30);
        // The first whole poll, then the watch.
        while (BenchClock::now() < end &&
               (modbus_read_input_registers(client, ctl::kRegAgeMs, 4, r.data()) != 4 ||
                Word32(&r[0]) == ctl::kAgeUnknown))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        end = BenchClock::now() + kAgeWatch;
        uint32_t failed = 0;
        while (BenchClock::now() < end) {
            if (modbus_read_input_registers(client, ctl::kRegAgeMs, 4, r.data()) == 4) {
                largest = std::max(largest, Word32(&r[0]));
                failed = Word32(&r[2]);
                ++samples;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        const auto bound = std::chrono::milliseconds(kPollMs) + ctl::ProbeFloor(rate);
        char what[80];
        std::snprintf(what, sizeof what, "largest age at %u Bd, poll %u ms (%d samples)", rate,
                      kPollMs, samples);
        met = PrintRatio(what, Seconds(largest * 1e-3), Seconds(bound), 1.0) && failed == 0;
        modbus_free(client);
    } else {
        std::printf("cannot connect to the gateway\n");
    }
    gateway.Signal(SIGTERM);
    gateway.Wait();
    return met;
}

}  // namespace

int main() {
    StayOnOneCpu();
    bool met = ReadBench();
    std::printf("the data's age against one poll interval plus one line round trip:\n");
    for (const uint32_t rate : {9600u, 115200u}) met = AgeBench(rate) && met;
    return met ? 0 : 1;
}
