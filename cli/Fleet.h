#pragma once
// Running one task on many modules of an inventory and the summary of how each went.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "cli/Inventory.h"

namespace drivers {
class PortMap;
}

namespace ctl {

class CommandArguments;
class ModuleLink;

struct ModuleOutcome {
    enum Kind { Done, Differs, Failed, Partly, NotStarted } Result = NotStarted;
    std::string Name;
    std::string Link;
    double Seconds = 0;
    // Done: what the task found (the identity); Differs: the differing items; Failed: what
    // failed with the library's text; Partly: how far it got and the last item written.
    std::string Detail;
    std::vector<std::string> Items;  // Differs: the keys that differ
    std::string Json;                // what the task read, a JSON object (empty: nothing)
    // What the task found for the command to keep after the run ("identity", "date").
    std::vector<std::pair<std::string, std::string>> Facts;
};

const char* ResultText(ModuleOutcome::Kind result);

// The task on one module over its open link. A ctl::Failure it throws makes the module
// Failed with the message; it sets Differs or Partly itself; otherwise the module is Done.
using ModuleTask =
    std::function<void(const InventoryModule& module, ModuleLink& link, ModuleOutcome& outcome)>;

// Runs `task` on each module. The modules of one link are served one after another (one
// serial device, however the port map names it; one LAN converter's address and port);
// up to `jobs` links are served at the same time (0: all of them), each by a worker process
// of its own, since the program's adapter binds one library at a time in a process. A module
// whose turn comes after an interrupt is NotStarted. The outcomes are in the order of
// `modules`.
std::vector<ModuleOutcome> RunOnModules(const std::vector<InventoryModule>& modules,
                                        const ModuleTask& task, unsigned jobs);

// The port map the serial libraries beside this program will read.
drivers::PortMap PortMapInUse();
// What the modules of one worker share: the serial device behind a serial link as the port
// map gives it (links followed), or else the link itself (LinkKey).
std::string DeviceKey(const InventoryModule& m, const drivers::PortMap& map);

// The modules `command` works on: those of --inventory that --only and --tag select (a usage
// error when the file is at fault or none is selected).
std::vector<InventoryModule> SelectedModules(const std::string& command,
                                             const CommandArguments& args);
// --jobs N: how many links are served at the same time (0: all of them).
unsigned FleetJobs(const CommandArguments& args);
// A module's file in `dir`: its name and `extension` (".txt" for its backup).
std::string ModuleFile(const std::string& dir, const std::string& name, const char* extension);

// The summary: a table of the modules (or under `json` one object), then the exit code: 0 all
// done, 1 any failed or differs, 130 when an interrupt left modules partly done or not started.
int WriteSummary(std::ostream& out, const std::vector<ModuleOutcome>& outcomes, bool json);

}  // namespace ctl
