// rq270ctl fleet backup of sixteen modules behind eight LAN converters, each converter an
// rq270-sim over UDP keeping the time of a 9600 Bd line (two modules a converter, at two
// addresses the virtual module answers, served one after another on it). The floor is the busiest
// converter's modules backed up one after another (a fleet backup of those two alone), which
// converters working in parallel cannot beat. Prints the ratio for --jobs 1, 2, 4, 8 and the
// default (one worker a converter), goal 1.2x for the default. Then sixteen modules on one serial
// bus (an rq270-sim on a pseudo-terminal keeping the same line time): the fleet backup against
// sixteen single `config backup` runs one after another, goal 1.1x.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "link/Dekl.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kConverters = 8;
constexpr int kModulesPerConverter = 2;
constexpr uint32_t kRate = 9600;
constexpr double kGoal = 1.2;
constexpr int kBusModules = 16;
constexpr double kBusGoal = 1.1;

// Runs rq270ctl with `args` (and `environment`); the wall time it took, or a negative time when it
// failed.
Seconds Timed(const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {}) {
    const auto start = std::chrono::steady_clock::now();
    const CtlResult r = CtlProcess::Run(args, environment, 3600 * 1000);
    const Seconds took = std::chrono::steady_clock::now() - start;
    if (r.ExitCode != 0) {
        std::printf("rq270ctl failed (exit code %d):\n%s%s\n", r.ExitCode, r.Out.c_str(),
                    r.Err.c_str());
        return Seconds(-1);
    }
    return took;
}

// Sixteen modules on one serial bus: one worker serves them one after another, as sixteen
// single backups would, and must not cost more than they do.
bool SerialBus(const TempDir& dir) {
    // One virtual module answering the sixteen addresses 7-22, like modules on one bus.
    std::vector<std::string> simArgs = {"--wire-time", "--pty",
                                        "--address",   "7",
                                        "--baud-code", std::to_string(BaudRateToCode(kRate))};
    for (int m = 1; m < kBusModules; ++m)
        simArgs.insert(simArgs.end(), {"--also-address", std::to_string(7 + m)});
    SimProcess sim;
    if (!sim.Start(simArgs, false)) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return false;
    }
    dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\n");
    const std::vector<std::string> environment = {"RQ270_PORT_MAP=" + dir.File("ports.map")};
    std::string inventory;
    for (int m = 0; m < kBusModules; ++m)
        inventory += "[bus-" + std::to_string(m) +
                     "]\nkind = com\nport = 1\naddress = " + std::to_string(7 + m) +
                     "\nbaud = " + std::to_string(kRate) + "\n\n";
    dir.Write("bus.ini", inventory);
    Seconds singles(0);
    for (int m = 0; m < kBusModules; ++m) {
        const Seconds one = Timed({"--com", "1", "--address", "7", "--baud", std::to_string(kRate),
                                   "config", "backup", dir.File("single-" + std::to_string(m))},
                                  environment);
        if (one.count() <= 0) return false;
        singles += one;
    }
    const Seconds fleet =
        Timed({"fleet", "backup", dir.File("bus-backups"), "--inventory", dir.File("bus.ini")},
              environment);
    if (fleet.count() <= 0) return false;
    std::printf(
        "fleet backup of %d modules on one serial bus at %u Bd, against %d single "
        "backups one after another:\n",
        kBusModules, kRate, kBusModules);
    return PrintRatio("fleet backup, one bus", fleet, singles, kBusGoal);
}

}  // namespace

int main() {
    TempDir dir;
    if (!dir.Valid()) return 1;
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::string inventory;
    for (int c = 0; c < kConverters; ++c) {
        auto sim = std::make_unique<SimProcess>();
        std::vector<std::string> args = {"--wire-time", "--address", "7", "--baud-code",
                                         std::to_string(BaudRateToCode(kRate))};
        for (int m = 1; m < kModulesPerConverter; ++m)
            args.insert(args.end(), {"--also-address", std::to_string(7 + m)});
        if (!sim->Start(args)) {
            std::printf("rq270-sim does not start: %s\n", sim->Error().c_str());
            return 1;
        }
        for (int m = 0; m < kModulesPerConverter; ++m) {
            inventory +=
                "[c" + std::to_string(c) + "-m" + std::to_string(m) +
                "]\nkind = lan\nip = 127.0.0.1\nudp-port = " + std::to_string(sim->Port()) +
                "\naddress = " + std::to_string(7 + m) + "\nbaud = " + std::to_string(kRate) +
                "\n\n";
        }
        sims.push_back(std::move(sim));
    }
    dir.Write("plant.ini", inventory);
    const auto backup = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"fleet", "backup", dir.File("backups"), "--inventory",
                                         dir.File("plant.ini")};
        args.insert(args.end(), extra.begin(), extra.end());
        return Timed(args);
    };
    // Every converter carries the same two modules: the first one stands for the busiest.
    const Seconds floor = backup({"--only", "c0-m0,c0-m1"});
    if (floor.count() <= 0) return 1;
    std::printf(
        "fleet backup of %d modules behind %d LAN converters at %u Bd, against the "
        "busiest converter's %d modules one after another:\n",
        kConverters * kModulesPerConverter, kConverters, kRate, kModulesPerConverter);
    bool met = true;
    for (const char* jobs : {"1", "2", "4", "8", ""}) {
        const Seconds took =
            jobs[0] != '\0' ? backup({"--jobs", jobs}) : backup(std::vector<std::string>{});
        if (took.count() <= 0) return 1;
        const std::string what =
            jobs[0] != '\0' ? std::string("--jobs ") + jobs : std::string("default (one a link)");
        if (jobs[0] == '\0') {
            met = PrintRatio(what.c_str(), took, floor, kGoal);
            continue;
        }
        // The capped runs show how the time scales with the workers; no goal.
        std::printf("  %-44s %9.3f s  floor %9.3f s  ratio %5.3f\n", what.c_str(), took.count(),
                    floor.count(), took.count() / floor.count());
    }
    return SerialBus(dir) && met ? 0 : 1;
}
