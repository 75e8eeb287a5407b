// rq270ctl fleet backup of sixteen modules behind eight LAN converters, each converter an
// rq270-sim over UDP keeping the time of a 9600 Bd line (two modules a converter, at two
// addresses the virtual module answers, served one after another on it). The floor is the busiest
// converter's modules backed up one after another (a fleet backup of those two alone), which
// converters working in parallel cannot beat. Prints the ratio for --jobs 1, 2, 4, 8 and the
// default (one worker a converter), goal 1.2x for the default. Then sixteen modules on one serial
// bus (an rq270-sim on a pseudo-terminal keeping the same line time): the fleet backup against
// sixteen single `config backup` runs one after another, goal 1.1x. First, the index a backup
// merges into its folder (DIR/index.ini) for 500 and for 10,000 modules: the time a module at
// 10,000 against the time a module at 500 (linear: about 1 or less, goal 2), and 10,000 modules
// in under 1 s.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/Ratio.h"
#include "fleet/FleetIndex.h"
#include "link/Dekl.h"
#include "platform/IniFile.h"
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

// The index of `modules` modules as a backup merges it: into an empty folder, then again into
// the folder holding their index (each module's section found and its values replaced, as a
// second backup does). The time of each, or negative when the index could not be written.
struct IndexTimes {
    Seconds New{-1};
    Seconds Again{-1};
};

std::vector<ctl::IndexEntry> IndexEntries(int modules, const std::string& date) {
    std::vector<ctl::IndexEntry> entries;
    for (int m = 0; m < modules; ++m) {
        const std::string name = "module-" + std::to_string(m);
        entries.push_back({name,
                           {{"file", name + ".txt"},
                            {"identity", "RQ-270   v.1.03"},
                            {"date", date},
                            {"link", "RQ-1417 10.0." + std::to_string(m / 250) + "." +
                                         std::to_string(m % 250) + ":5000"},
                            {"address", "7"}}});
    }
    return entries;
}

IndexTimes TimeIndex(const TempDir& dir, int modules) {
    IndexTimes times;
    const std::string folder = dir.File("index-" + std::to_string(modules));
    std::filesystem::create_directory(folder);
    std::string error;
    for (Seconds* took : {&times.New, &times.Again}) {
        const auto entries =
            IndexEntries(modules, took == &times.New ? "2026-12-16T16:12:40.093+01:00"
                                                     : "2026-12-17T08:00:00.000+01:00");
        const auto start = std::chrono::steady_clock::now();
        if (!ctl::UpdateIndex(folder, entries, error)) {
            std::printf("the index of %d modules was not written: %s\n", modules, error.c_str());
            return IndexTimes{};
        }
        *took = std::chrono::steady_clock::now() - start;
    }
    return times;
}

bool IndexTiming(const TempDir& dir) {
    std::printf("index.ini of a fleet backup, a time per module for 500 and 10,000 modules:\n");
    const IndexTimes small = TimeIndex(dir, 500);
    const IndexTimes large = TimeIndex(dir, 10000);
    if (small.Again.count() < 0 || large.Again.count() < 0) return false;
    for (const auto& [count, times] :
         {std::pair<int, IndexTimes>{500, small}, std::pair<int, IndexTimes>{10000, large}}) {
        std::printf(
            "  %6d modules: into an empty folder %8.3f s (%6.2f us a module), merged "
            "again %8.3f s (%6.2f us a module)\n",
            count, times.New.count(), times.New.count() / count * 1e6, times.Again.count(),
            times.Again.count() / count * 1e6);
    }
    // A module's time at 10,000 against its time at 500: about 1 when linear, 20 when each
    // module costs a pass over the index.
    bool met = true;
    for (const auto& [what, at10000, at500] :
         {std::tuple<const char*, Seconds, Seconds>{"into an empty folder", large.New, small.New},
          std::tuple<const char*, Seconds, Seconds>{"merged again", large.Again, small.Again}}) {
        const double ratio = (at10000.count() / 10000) / (at500.count() / 500);
        const bool ok = ratio <= 2.0;
        std::printf(
            "  a module at 10,000 vs at 500, %-22s %6.2f us vs %6.2f us  ratio %5.3f  "
            "(goal <= 2.0) %s\n",
            what, at10000.count() / 10000 * 1e6, at500.count() / 500 * 1e6, ratio,
            ok ? "met" : "NOT met");
        met = ok && met;
    }
    met = PrintRatio("10,000 modules merged again vs 1 s", large.Again, Seconds(1), 1.0) && met;
    // What the settings file writer, which wrote the index before, takes for 500 modules.
    platform::IniFile before(dir.File("index-ini-file.ini"));
    const auto start = std::chrono::steady_clock::now();
    for (const ctl::IndexEntry& e : IndexEntries(500, "2026-12-16T16:12:40.093+01:00"))
        for (const auto& [key, value] : e.Facts) before.WriteString(e.Module, key, value);
    std::string error;
    before.Save(error);
    std::printf("  for comparison, the settings file writer with 500 modules: %8.3f s\n",
                Seconds(std::chrono::steady_clock::now() - start).count());
    return met;
}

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
    const bool indexMet = IndexTiming(dir);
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
        const std::string what = jobs[0] != '\0' ? std::string("--jobs ") + jobs
                                                 : std::string("default (one a link, <= 32)");
        if (jobs[0] == '\0') {
            met = PrintRatio(what.c_str(), took, floor, kGoal);
            continue;
        }
        // The capped runs show how the time scales with the workers; no goal.
        std::printf("  %-44s %9.3f s  floor %9.3f s  ratio %5.3f\n", what.c_str(), took.count(),
                    floor.count(), took.count() / floor.count());
    }
    return SerialBus(dir) && met && indexMet ? 0 : 1;
}
