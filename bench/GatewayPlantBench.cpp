// rq270ctl serve --inventory for a plant: 48 modules behind 12 converters (rq270-sim processes
// over UDP, four modules on each one's bus, keeping the line's time at 115200 Bd). A client
// reads every module's data age in turn for a while; goal: each module's largest age within
// one poll interval of its link plus one line round trip, as for a lone module. Exits 1 when
// the goal is missed.
#include <modbus/modbus.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/Ratio.h"
#include "bench/Samples.h"
#include "bench/SimPlant.h"
#include "cli/Scan.h"
#include "gateway/ModbusMap.h"
#include "link/Dekl.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/FreeTcpPort.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr int kConverters = 12;
constexpr int kModulesEach = 4;
constexpr uint32_t kRate = 115200;
// Longer than a pass over the four modules' eight values each, so that the interval is kept.
constexpr uint32_t kPollMs = 300;
constexpr auto kWatch = std::chrono::seconds(4);

uint32_t Word32(const uint16_t* at) {
    return static_cast<uint32_t>(at[0]) << 16 | at[1];
}

int UnitOf(int converter, int address) {
    return converter * kModulesEach + address;
}

}  // namespace

int main() {
    char folder[] = "/tmp/rq270-plant-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string inventory = std::string(folder) + "/plant.ini";
    SimPlant plant;
    if (!plant.Start(kConverters, kModulesEach, kRate, inventory,
                     [](int c, int a) { return "unit = " + std::to_string(UnitOf(c, a)) + "\n"; }))
        return 1;
    const int port = test_support::FreeTcpPort();
    CtlProcess gateway;
    gateway.Start(
        {"serve", "--inventory", inventory, "--modbus-tcp", "127.0.0.1:" + std::to_string(port),
         "--poll", std::to_string(kPollMs)},
        {"XDG_RUNTIME_DIR=" + std::string(folder), "XDG_STATE_HOME=" + std::string(folder)});
    modbus_t* client = nullptr;
    for (int attempt = 0; attempt < 200 && client == nullptr; ++attempt) {
        client = modbus_new_tcp("127.0.0.1", port);
        if (modbus_connect(client) != 0) {
            modbus_free(client);
            client = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    bool met = false;
    if (client != nullptr) {
        const int modules = kConverters * kModulesEach;
        std::vector<uint32_t> largest(modules + 1, 0);
        std::array<uint16_t, 2> age{};
        // Every module's first whole poll, then the watch.
        for (const auto end = BenchClock::now() + std::chrono::seconds(30);
             BenchClock::now() < end;) {
            bool all = true;
            for (int unit = 1; unit <= modules && all; ++unit) {
                modbus_set_slave(client, unit);
                all = modbus_read_input_registers(client, ctl::kRegAgeMs, 2, age.data()) == 2 &&
                      Word32(age.data()) != ctl::kAgeUnknown;
            }
            if (all) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        int samples = 0;
        int failures = 0;
        for (const auto end = BenchClock::now() + kWatch; BenchClock::now() < end;) {
            for (int unit = 1; unit <= modules; ++unit) {
                modbus_set_slave(client, unit);
                if (modbus_read_input_registers(client, ctl::kRegAgeMs, 2, age.data()) != 2) {
                    ++failures;
                    continue;
                }
                largest[unit] = std::max(largest[unit], Word32(age.data()));
                ++samples;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto worst = std::max_element(largest.begin() + 1, largest.end());
        const auto bound = std::chrono::milliseconds(kPollMs) + ctl::ProbeFloor(kRate);
        std::printf(
            "%d modules behind %d converters at %u Bd, poll %u ms: %d samples, %d "
            "failed; the largest age is unit %d's\n",
            modules, kConverters, kRate, kPollMs, samples, failures,
            static_cast<int>(worst - largest.begin()));
        met =
            PrintRatio("largest age of any module", Seconds(*worst * 1e-3), Seconds(bound), 1.0) &&
            failures == 0;
        modbus_free(client);
    } else {
        std::printf("cannot connect to the gateway\n");
    }
    gateway.Signal(SIGTERM);
    gateway.Wait();
    for (auto& converter : plant.Converters) converter->Stop();
    unlink(inventory.c_str());
    rmdir(folder);
    return met ? 0 : 1;
}
