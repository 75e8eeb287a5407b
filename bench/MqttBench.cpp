// rq270ctl serve --mqtt against its floors, measured in one run, with a mosquitto broker of its
// own on the loopback and a subscriber in this process:
// - from a change of a digital input in rq270-sim (over UDP, keeping the line's time at 9600
//   and at 115200 Bd) to its DDATA at the subscriber, sampled at random moments of the poll:
//   goal, the largest within one poll interval plus one line round trip plus 5 ms;
// - 48 modules behind 12 converters at 115200 Bd, polled every 300 ms as in the plant benchmark
//   of Modbus TCP, their inputs moving: the gateway's processor time over a while against 10 %
//   of one core.
// Exits 1 when a goal is missed.
#include <mosquitto.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/Ratio.h"
#include "bench/Samples.h"
#include "bench/SimPlant.h"
#include "cli/Scan.h"
#include "gateway/SparkplugPayload.h"
#include "link/Dekl.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/FreeTcpPort.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr uint32_t kPollMs = 300;  // longer than a pass over the eight values at 9600 Bd
constexpr int kLatencySamples = 20;
constexpr auto kMargin = std::chrono::milliseconds(5);
constexpr int kConverters = 12;
constexpr int kModulesEach = 4;
constexpr auto kCpuWatch = std::chrono::seconds(5);
constexpr double kCpuGoal = 0.10;

// The subscriber: the time each DDATA carrying a digital input came.
class Listener {
  public:
    // Passes `this` as the user data because the C callback cannot capture it. The callback is set
    // before connecting, so no message arrives without it. After mosquitto_loop_start, Got runs on
    // the library's own thread, hence the mutex, the condition variable and the atomic counters.
    explicit Listener(int port) {
        mosquitto_lib_init();
        client_ = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(client_,
                                       [](mosquitto*, void* self, const mosquitto_message* m) {
                                           static_cast<Listener*>(self)->Got(m);
                                       });
        mosquitto_connect(client_, "127.0.0.1", port, 30);
        mosquitto_subscribe(client_, nullptr, "spBv1.0/#", 0);
        mosquitto_loop_start(client_);
    }
    ~Listener() {
        // The disconnect must come first: without force, mosquitto_loop_stop waits for the network
        // thread, which ends only once the client has disconnected.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    // The time of the next DDATA with an input bit after now; none within `bound`.
    bool NextInputData(std::chrono::milliseconds bound, BenchClock::time_point& at) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits for the count to pass its value at the call, so an earlier DDATA does not satisfy
        // it: with 3 seen, only the 4th ends the wait. The same test guards against spurious
        // wakeups.
        const uint64_t seen = inputData_;
        if (!wake_.wait_for(lock, bound, [&] { return inputData_ > seen; })) return false;
        at = lastInputData_;
        return true;
    }
    uint64_t Messages() const { return messages_; }
    uint64_t Births() const { return births_; }

  private:
    void Got(const mosquitto_message* m) {
        // Stamped before the decoding, whose time thus stays out of the latency.
        const auto now = BenchClock::now();
        ++messages_;
        const std::string topic = m->topic;
        if (topic.find("/DBIRTH/") != std::string::npos) ++births_;
        if (topic.find("/DDATA/") == std::string::npos) return;
        std::vector<ctl::sparkplug::CommandMetric> metrics;
        ctl::sparkplug::DecodeCommand(
            std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)),
            metrics);
        // Returns at the first digital input found, so a DDATA with several of them counts once.
        // One with analog values only raises messages_ but wakes nobody.
        for (const auto& metric : metrics)
            if (metric.Name.rfind("Inputs/DIN", 0) == 0) {
                const std::lock_guard<std::mutex> lock(mutex_);
                lastInputData_ = now;
                ++inputData_;
                wake_.notify_all();
                return;
            }
    }

    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t inputData_ = 0;
    BenchClock::time_point lastInputData_;
    std::atomic<uint64_t> messages_{0};
    std::atomic<uint64_t> births_{0};
};

// The broker lives as long as this object, so declare it before whatever connects to it and let it
// go before its folder is removed.
struct Broker {
    CtlProcess Process;
    int Port = 0;
    bool Start(const std::string& folder) {
        Port = test_support::FreeTcpPort();
        const std::string config = folder + "/mosquitto.conf";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // mosquitto reads it. Started as root, mosquitto switches to the user named here; naming
        // root keeps it from switching.
        std::ofstream(config) << "listener " << Port
                              << " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                 "log_type none\nuser "
                              << (getuid() == 0 ? "root" : "mosquitto") << "\n";
        if (!Process.StartProgram({"/usr/sbin/mosquitto", "-c", config})) return false;
        // Gives the broker time to open its port before the first client connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }
    ~Broker() {
        Process.Signal(SIGTERM);
        Process.Wait();
    }
};

// Both benchmarks use the same group and node, so their gateways must not run at once; each
// benchmark stops its own before it returns.
std::vector<std::string> MqttOptions(int port) {
    return {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(port), "--group", "Bench", "--node",
            "gw"};
}

// Flips one simulated input again and again and times each flip until its DDATA arrives. True only
// if the slowest sample keeps within the bound and no flip went unanswered.
bool LatencyBench(const std::string& folder, int brokerPort, uint32_t rate) {
    uint8_t code = 0;
    rqlink::TryBaudRateToCode(rate, code);
    SimProcess sim;
    if (!sim.Start(
            {"--wire-time", "--address", "7", "--baud-code", std::to_string(code), "--din", "0"})) {
        std::printf("rq270-sim: %s\n", sim.Error().c_str());
        return false;
    }
    // Subscribed before the gateway starts, so that its DBIRTH is not missed.
    Listener listener(brokerPort);
    CtlProcess gateway;
    std::vector<std::string> args = {"--lan",
                                     "127.0.0.1:" + std::to_string(sim.Port()),
                                     "--address",
                                     "7",
                                     "--baud",
                                     std::to_string(rate),
                                     "serve",
                                     "--poll",
                                     std::to_string(kPollMs)};
    for (const std::string& option : MqttOptions(brokerPort)) args.push_back(option);
    gateway.Start(args, {"XDG_RUNTIME_DIR=" + folder, "XDG_STATE_HOME=" + folder});
    // Up to 100 x 50 ms = 5 s for the first birth. Without one the sampling loop is skipped and
    // the empty samples fail the benchmark.
    for (int wait = 0; wait < 100 && listener.Births() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Samples samples;
    // Seeded with the rate, so every run at one rate draws the same waits.
    std::mt19937 random(static_cast<unsigned>(rate));
    std::uniform_int_distribution<int> phase(0, static_cast<int>(kPollMs));
    const auto bound = std::chrono::milliseconds(kPollMs) + ctl::ProbeFloor(rate) + kMargin;
    for (int n = 0; n < kLatencySamples && listener.Births() > 0; ++n) {
        // Without this wait each change would closely follow the last DDATA and so fall at much
        // the same moment of the poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        // Taken before the console command, so the sample includes the simulator's handling of it.
        const auto changed = BenchClock::now();
        // The simulator starts with its inputs at 0, so n = 0 sets the bit, n = 1 clears it, and
        // every command is a real change.
        sim.Console(n % 2 == 0 ? "din 0x1" : "din 0x0");
        BenchClock::time_point seen;
        // The 5 s are far above the 300 ms poll, so a late DDATA still becomes a sample and shows
        // in the worst case; only one that never comes in that time is a failure.
        if (listener.NextInputData(std::chrono::seconds(5), seen))
            samples.Add(changed, seen);
        else
            ++samples.Failures;
    }
    gateway.Signal(SIGTERM);
    gateway.Wait();
    std::printf("%u Bd, poll %u ms: %zu changes, %d without DDATA; median %.1f ms\n", rate, kPollMs,
                samples.Micros.size(), samples.Failures, samples.Median() / 1000);
    if (samples.Micros.empty()) return false;
    char what[64];
    std::snprintf(what, sizeof what, "input change to DDATA, worst, %u Bd", rate);
    // The samples are in microseconds: a worst one of 250000 is 0.25 s, which against a bound of
    // 0.32 s gives a ratio of 0.78. PrintRatio comes first, so the row is printed even when there
    // were failures.
    return PrintRatio(what, Seconds(samples.Quantile(1.0) * 1e-6), Seconds(bound), 1.0) &&
           samples.Failures == 0;
}

// utime + stime of `pid`, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one. Two characters on starts field 3, hence n = 3 below.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stoull(field);
        if (n == 15) stime = std::stoull(field);
    }
    // The kernel counts in clock ticks: 30 + 20 ticks at 100 a second are 0.5 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Measures the gateway's processor time over a fixed watch once the plant is up. Needs both the
// CPU goal and a birth for each of the 48 modules.
bool PlantBench(const std::string& folder, int brokerPort) {
    constexpr uint32_t kRate = 115200;
    const std::string inventory = folder + "/plant.ini";
    SimPlant plant;
    if (!plant.Start(kConverters, kModulesEach, kRate, inventory)) return false;
    // Moving inputs, so that DDATA flows.
    for (const auto& converter : plant.Converters) {
        for (int a = 1; a <= kModulesEach; ++a) {
            // Comes first because the two commands after it name no module themselves.
            converter->Console("module " + std::to_string(a));
            converter->Console("ain 0 sine:5:2");
            converter->Console("din-walk 0.2");
        }
    }
    Listener listener(brokerPort);
    CtlProcess gateway;
    std::vector<std::string> args = {"serve", "--inventory", inventory, "--poll",
                                     std::to_string(kPollMs)};
    for (const std::string& option : MqttOptions(brokerPort)) args.push_back(option);
    gateway.Start(args, {"XDG_RUNTIME_DIR=" + folder, "XDG_STATE_HOME=" + folder});
    const uint64_t modules = kConverters * kModulesEach;
    // Up to 200 x 50 ms = 10 s for all births, which keeps the start-up work out of the watch. If
    // some are still missing the watch runs anyway, and the last condition fails the benchmark.
    for (int wait = 0; wait < 200 && listener.Births() < modules; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpuBefore = CpuSeconds(gateway.Pid());
    const uint64_t before = listener.Messages();
    const auto start = BenchClock::now();
    std::this_thread::sleep_for(kCpuWatch);
    const double cpu = CpuSeconds(gateway.Pid()) - cpuBefore;
    // The real elapsed time, since the sleep may last longer than asked; both the message rate and
    // the CPU allowance are scaled by it.
    const Seconds wall = BenchClock::now() - start;
    const uint64_t messages = listener.Messages() - before;
    // Counts DBIRTH messages, not distinct modules.
    const uint64_t born = listener.Births();
    // The gateway stops before the converters do, so it never polls a plant that has gone.
    gateway.Signal(SIGTERM);
    gateway.Wait();
    for (auto& converter : plant.Converters) converter->Stop();
    unlink(inventory.c_str());
    std::printf(
        "%llu modules behind %d converters at %u Bd, poll %u ms: %llu born, %.0f messages/s\n",
        static_cast<unsigned long long>(modules), kConverters, kRate, kPollMs,
        static_cast<unsigned long long>(born), static_cast<double>(messages) / wall.count());
    // Over a watch of 5 s the allowance is 0.5 s, so 0.3 s of processor time gives a ratio of 0.6.
    return PrintRatio("gateway CPU time against 10 % of one core", Seconds(cpu),
                      Seconds(wall.count() * kCpuGoal), 1.0) &&
           born >= modules;
}

}  // namespace

int main() {
    // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
    char folder[] = "/tmp/rq270-mqtt-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    bool met = false;
    {
        // The inner block ends the broker before its folder is removed. If it does not start, met
        // stays false and the exit code is 1.
        Broker broker;
        if (broker.Start(folder)) {
            met = LatencyBench(folder, broker.Port, 9600);
            // The call stands before `&& met`, so a missed goal does not keep the later benchmarks
            // from running.
            met = LatencyBench(folder, broker.Port, 115200) && met;
            met = PlantBench(folder, broker.Port) && met;
        }
    }
    std::error_code ignored;
    // With an error code remove_all reports instead of throwing, so a failed cleanup leaves the
    // result as it is.
    std::filesystem::remove_all(folder, ignored);
    return met ? 0 : 1;
}
