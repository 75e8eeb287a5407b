#pragma once
// Running one task on many modules of an inventory and the summary of how each went.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "fleet/Inventory.h"

namespace drivers {
class PortMap;
}

namespace ctl {

class CommandArguments;
class ModuleLink;

struct ModuleOutcome {
    enum Kind { Done, Differs, Failed, Partly, Interrupted, NotStarted } Result = NotStarted;
    std::string Name;
    std::string Link;
    double Seconds = 0;
    // Done: what the task found (the identity); Differs: the differing items; Failed: what
    // failed with the library's text; Partly: how far it got and the last item written;
    // Interrupted: how far it got before an interrupt stopped it with nothing changed.
    std::string Detail;
    std::vector<std::string> Items;  // Differs: the keys that differ
    std::string Json;                // what the task read, a JSON object (empty: nothing)
    // What the task found for the command to keep after the run ("identity", "date").
    std::vector<std::pair<std::string, std::string>> Facts;
    std::string Stats;  // --stats: the link's counters when it closed (empty: none)
};

// The result's word for programs (JSON): English whatever the user's language.
const char* ResultWord(ModuleOutcome::Kind result);
// The same word for people (the summary table), in the user's language.
const char* ShownResult(ModuleOutcome::Kind result);

// The task on one module over its open link. A ctl::Failure it throws makes the module
// Failed with the message, a ctl::Interruption Interrupted; it sets Differs or Partly itself;
// otherwise the module is Done.
using ModuleTask =
    std::function<void(const InventoryModule& module, ModuleLink& link, ModuleOutcome& outcome)>;

// Where a fleet's progress is shown: a line for each link, its text set as the run goes.
class FleetProgress {
  public:
    virtual ~FleetProgress() = default;
    virtual void Begin(std::vector<std::string> lines) { (void)lines; }
    virtual void Set(std::size_t line, const std::string& text) {
        (void)line;
        (void)text;
    }
    // Now and then while the workers run.
    virtual void Tick() {}
    virtual void End() {}
};

// Runs `task` on each module. The modules of one link are served one after another (one
// serial device, however the port map names it; one LAN converter's address and port);
// up to `jobs` links are served at the same time (0: as many as there are links, up to
// kDefaultJobs), each by a worker process of its own, since the program's adapter binds one
// library at a time in a process; the other links wait for a worker to end. A worker the
// system refuses to start (a process limit) is started again when another ends; when none can
// run at all, this process serves the links itself, one after another. A module whose turn
// comes after an interrupt is NotStarted. The outcomes are in the order of `modules`.
constexpr unsigned kDefaultJobs = 32;
std::vector<ModuleOutcome> RunOnModules(const std::vector<InventoryModule>& modules,
                                        const ModuleTask& task, unsigned jobs,
                                        FleetProgress& progress);

// The port map the serial libraries beside this program will read.
drivers::PortMap PortMapInUse();
// What the modules of one worker share: the serial device behind a serial link as the port
// map gives it (links followed), or else the link itself (LinkKey).
std::string DeviceKey(const InventoryModule& m, const drivers::PortMap& map);

// The summary: a table of the modules (or under `json` one object), then what failed besides
// them (`otherFailures`: the index of a backup), then the exit code: 130 whenever the user
// interrupted the command (also after the last module), else 1 when anything failed or a
// module differs, else 0.
int WriteSummary(std::ostream& out, const std::vector<ModuleOutcome>& outcomes, bool json,
                 const std::vector<std::string>& otherFailures = {});

}  // namespace ctl
