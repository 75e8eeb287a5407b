// rq270ctl serve against its floors, measured in one run:
// - a Modbus read of all the gateway's input registers against the same read from a libmodbus
//   server that holds as many registers in memory (in a process of its own, as the gateway
//   is; bench/ModbusReference): the floor of the protocol stack, with one client and with
//   eight at once, goal 1.05x (medians, the two taking turns);
// - batches of ten pipelined reads (sent in one segment, the replies read after), goal 1.2x of
//   the same batches to the reference;
// - a reading client's worst wait while another client sends nothing but bad requests (every
//   kind of exception) and a third writes coils to a module at 600 Bd: goal 5 ms;
// - the age of the data the gateway serves, sampled for a while, against one poll interval
//   plus one line round trip (request, turnaround and reply on the line), with rq270-sim over
//   UDP keeping the line's time at 9600 and at 115200 Bd; goal: the largest age within it.
// Exits 1 when a goal is missed.
#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ModbusReference.h"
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
constexpr double kReadGoal = 1.05;
constexpr double kPipelineGoal = 1.2;
constexpr int kClients = 8;
constexpr int kBatch = 10;
constexpr int kBatchesPerRound = 300;
constexpr auto kWorstWaitGoal = std::chrono::milliseconds(5);
constexpr auto kAbuseWatch = std::chrono::seconds(4);
constexpr auto kAgeWatch = std::chrono::seconds(4);
// Longer than a pass over the eight values at 9600 Bd, so that the interval is kept.
constexpr uint32_t kPollMs = 300;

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
            std::to_string(kPollMs),
            "--max-clients",
            "16"};
}

// The median of `clients` clients reading at once, each `kPerRound` reads.
double MedianReadOf(const std::vector<modbus_t*>& clients, Samples& all) {
    if (clients.size() == 1) return MedianRead(clients[0], all);
    std::vector<Samples> each(clients.size());
    std::vector<std::thread> threads;
    for (std::size_t n = 0; n < clients.size(); ++n)
        threads.emplace_back([&, n] { MedianRead(clients[n], each[n]); });
    for (std::thread& t : threads) t.join();
    Samples round;
    for (const Samples& one : each) {
        round.Micros.insert(round.Micros.end(), one.Micros.begin(), one.Micros.end());
        round.Failures += one.Failures;
    }
    all.Micros.insert(all.Micros.end(), round.Micros.begin(), round.Micros.end());
    all.Failures += round.Failures;
    return round.Median();
}

// A plain TCP connection with TCP_NODELAY, for pipelined requests.
int RawConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Batches of kBatch reads of every input register sent in one segment, the replies read
// after; the median time of a batch in us.
double MedianBatch(int fd, Samples& all) {
    std::vector<uint8_t> batch;
    for (int n = 0; n < kBatch; ++n)
        batch.insert(batch.end(), {0, static_cast<uint8_t>(n), 0, 0, 0, 6, 1, 0x04, 0, 0, 0,
                                   static_cast<uint8_t>(ctl::kInputRegisterCount)});
    const std::size_t replies =
        kBatch * (9 + 2 * static_cast<std::size_t>(ctl::kInputRegisterCount));
    std::vector<uint8_t> in(replies);
    Samples round;
    for (int k = 0; k < kBatchesPerRound; ++k) {
        const auto start = BenchClock::now();
        if (send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(batch.size()))
            ++round.Failures;
        std::size_t got = 0;
        while (got < replies) {
            const ssize_t n = recv(fd, in.data() + got, replies - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != replies) ++round.Failures;
        round.Add(start, BenchClock::now());
    }
    all.Micros.insert(all.Micros.end(), round.Micros.begin(), round.Micros.end());
    all.Failures += round.Failures;
    return round.Median();
}

// The gateway's and the reference's medians over kRounds taking turns; the ratio printed.
bool Compare(const char* what, const std::function<double(Samples&)>& gateway,
             const std::function<double(Samples&)>& reference, double goal) {
    Samples viaGateway;
    Samples inMemory;
    std::vector<double> gatewayMedians;
    std::vector<double> referenceMedians;
    for (int round = 0; round < kRounds; ++round) {
        gatewayMedians.push_back(gateway(viaGateway));
        referenceMedians.push_back(reference(inMemory));
    }
    std::sort(gatewayMedians.begin(), gatewayMedians.end());
    std::sort(referenceMedians.begin(), referenceMedians.end());
    std::printf("%s (median of %d rounds), failures %d/%d:\n", what, kRounds, viaGateway.Failures,
                inMemory.Failures);
    std::printf("  medians: gateway %.1f us, in memory %.1f us\n", gatewayMedians[kRounds / 2],
                referenceMedians[kRounds / 2]);
    return PrintRatio("rq270ctl serve vs libmodbus in memory",
                      Seconds(gatewayMedians[kRounds / 2] * 1e-6),
                      Seconds(referenceMedians[kRounds / 2] * 1e-6), goal) &&
           viaGateway.Failures == 0;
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
    const pid_t reference = StartModbusReference(referencePort, ctl::kInputRegisterCount);
    std::vector<modbus_t*> toGateway;
    std::vector<modbus_t*> toReference;
    for (int n = 0; n < kClients; ++n) {
        toGateway.push_back(Connect(gatewayPort));
        toReference.push_back(Connect(referencePort));
    }
    const int rawGateway = RawConnect(gatewayPort);
    const int rawReference = RawConnect(referencePort);
    bool met = false;
    if (std::count(toGateway.begin(), toGateway.end(), nullptr) == 0 &&
        std::count(toReference.begin(), toReference.end(), nullptr) == 0 && rawGateway >= 0 &&
        rawReference >= 0) {
        // The first whole poll: until then a read of the values is refused (exception 0x0B).
        std::array<uint16_t, ctl::kInputRegisterCount> first{};
        for (const auto end = BenchClock::now() + std::chrono::seconds(30);
             BenchClock::now() < end &&
             modbus_read_input_registers(toGateway[0], 0, ctl::kInputRegisterCount, first.data()) !=
                 ctl::kInputRegisterCount;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        char what[120];
        std::snprintf(what, sizeof what, "a read of the %d input registers, one client",
                      ctl::kInputRegisterCount);
        const std::vector<modbus_t*> oneGateway = {toGateway[0]};
        const std::vector<modbus_t*> oneReference = {toReference[0]};
        met = Compare(
            what, [&](Samples& all) { return MedianReadOf(oneGateway, all); },
            [&](Samples& all) { return MedianReadOf(oneReference, all); }, kReadGoal);
        std::snprintf(what, sizeof what, "the same read, %d clients at once", kClients);
        met = Compare(
                  what, [&](Samples& all) { return MedianReadOf(toGateway, all); },
                  [&](Samples& all) { return MedianReadOf(toReference, all); }, kReadGoal) &&
              met;
        std::snprintf(what, sizeof what, "a batch of %d pipelined reads", kBatch);
        met = Compare(
                  what, [&](Samples& all) { return MedianBatch(rawGateway, all); },
                  [&](Samples& all) { return MedianBatch(rawReference, all); }, kPipelineGoal) &&
              met;
    } else {
        std::printf("cannot connect to the gateway or the reference server\n");
    }
    for (modbus_t* client : toGateway)
        if (client != nullptr) modbus_free(client);
    for (modbus_t* client : toReference)
        if (client != nullptr) modbus_free(client);
    if (rawGateway >= 0) close(rawGateway);
    if (rawReference >= 0) close(rawReference);
    kill(reference, SIGTERM);
    waitpid(reference, nullptr, 0);
    gateway.Signal(SIGTERM);
    gateway.Wait();
    return met;
}

// rq270-sim at address 7 over UDP, keeping the time of a line at `rate`.
bool StartLineModule(SimProcess& sim, uint32_t rate) {
    uint8_t code = 0;
    rqlink::TryBaudRateToCode(rate, code);
    if (sim.Start({"--wire-time", "--address", "7", "--baud-code", std::to_string(code)}))
        return true;
    std::printf("rq270-sim: %s\n", sim.Error().c_str());
    return false;
}

// A reading client's worst wait while one client sends only bad requests and another writes
// coils to a module on a 600 Bd line.
bool AbuseBench() {
    constexpr uint32_t kSlowRate = 600;
    SimProcess sim;
    if (!StartLineModule(sim, kSlowRate)) return false;
    const int port = test_support::FreeTcpPort();
    CtlProcess gateway;
    std::vector<std::string> args = Gateway(port, sim.Port(), kSlowRate);
    args.push_back("--writable");
    gateway.Start(args);
    modbus_t* reader = Connect(port);
    modbus_t* writer = Connect(port);
    // A write waits for the request on the line before its own: seconds at 600 Bd.
    if (writer != nullptr) modbus_set_response_timeout(writer, 10, 0);
    const int abuser = RawConnect(port);
    bool met = false;
    if (reader != nullptr && writer != nullptr && abuser >= 0) {
        // Every kind of exception: functions not offered, quantities, addresses, values.
        const std::vector<std::vector<uint8_t>> bad = {
            {0x07},
            {0x08, 0, 0, 0x12, 0x34},
            {0x11},
            {0x41, 0, 0},
            {0x81, 0, 0, 0, 1},
            {0x04, 0, 0, 0, 0},
            {0x04, 0, 0, 0, 126},
            {0x04, 0, 50, 0, 10},
            {0x05, 0, 3, 0x12, 0x34},
            {0x0F, 0, 0, 0, 8, 2, 0xFF, 0},
            {0x2B, 0x0E, 0x05, 0x00},
        };
        std::atomic<bool> done{false};
        std::atomic<int> badAnswered{0};
        std::atomic<int> writes{0};
        std::thread abuse([&] {
            std::array<uint8_t, 64> reply{};
            for (std::size_t n = 0; !done; ++n) {
                const std::vector<uint8_t>& pdu = bad[n % bad.size()];
                std::vector<uint8_t> request = {0, 1, 0, 0, 0, static_cast<uint8_t>(pdu.size() + 1),
                                                1};
                request.insert(request.end(), pdu.begin(), pdu.end());
                if (send(abuser, request.data(), request.size(), MSG_NOSIGNAL) < 0) break;
                if (recv(abuser, reply.data(), 9, MSG_WAITALL) != 9) break;
                ++badAnswered;
            }
        });
        std::thread write([&] {
            for (uint8_t on = 1; !done; on ^= 1) {
                std::array<uint8_t, 32> coils{};
                coils[3] = on;
                if (modbus_write_bits(writer, 0, 32, coils.data()) == 32) ++writes;
            }
        });
        Samples waits;
        std::array<uint16_t, 4> name{};
        for (const auto end = BenchClock::now() + kAbuseWatch; BenchClock::now() < end;) {
            const auto start = BenchClock::now();
            if (modbus_read_input_registers(reader, ctl::kRegName, 4, name.data()) != 4)
                ++waits.Failures;
            waits.Add(start, BenchClock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
        shutdown(abuser, SHUT_RDWR);
        abuse.join();
        write.join();
        const double worst = *std::max_element(waits.Micros.begin(), waits.Micros.end());
        std::printf(
            "a reader's worst wait over %zu reads, beside %d bad requests and %d coil "
            "writes at %u Bd, failures %d:\n",
            waits.Micros.size(), badAnswered.load(), writes.load(), kSlowRate, waits.Failures);
        met =
            PrintRatio("worst wait vs 5 ms", Seconds(worst * 1e-6), Seconds(kWorstWaitGoal), 1.0) &&
            waits.Failures == 0 && writes > 0;
    } else {
        std::printf("cannot connect to the gateway\n");
    }
    if (reader != nullptr) modbus_free(reader);
    if (writer != nullptr) modbus_free(writer);
    if (abuser >= 0) close(abuser);
    gateway.Signal(SIGTERM);
    gateway.Wait();
    return met;
}

bool AgeBench(uint32_t rate) {
    SimProcess sim;
    if (!StartLineModule(sim, rate)) return false;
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
    // The worst wait is a matter of clients that are other machines: on one CPU the reader
    // would wait for the abusing client's own time slice, not for the gateway. It runs first,
    // on every CPU; the reads compare the work of an exchange on one.
    bool met = AbuseBench();
    StayOnOneCpu();
    met = ReadBench() && met;
    std::printf("the data's age against one poll interval plus one line round trip:\n");
    for (const uint32_t rate : {9600u, 115200u}) met = AgeBench(rate) && met;
    return met ? 0 : 1;
}
