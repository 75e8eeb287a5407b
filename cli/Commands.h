#pragma once
// The commands of rq270ctl. Each returns its exit code, or throws UsageError or Failure.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Scan.h"
#include "cli/Terminal.h"
#include "fleet/Fleet.h"
#include "link/ConfigMemory.h"
#include "link/Dekl.h"
#include "service/ModuleLink.h"
#include "service/WriteStory.h"

namespace ctl {

// Shows a transfer's progress on a progress bar, under `label`.
class BarProgress : public rqlink::TransferObserver {
  public:
    BarProgress(ProgressBar& bar, std::string label) : bar_(bar), label_(std::move(label)) {}
    void Progress(std::size_t done, std::size_t count) override { bar_.Show(done, count, label_); }

  private:
    ProgressBar& bar_;
    std::string label_;
};

struct Context {
    CommandLine Line;
    TData Data;  // the link settings: settings file, then the options
    std::ostream& Out;
};

// The command's words after its name (e.g. after "config set").
using Words = std::vector<std::string>;

int RunInfo(Context& context, const Words& words);
int RunScan(Context& context, const Words& words);
int RunConfigShow(Context& context, const Words& words);
int RunConfigBackup(Context& context, const Words& words);
int RunConfigRestore(Context& context, const Words& words);
int RunConfigDiff(Context& context, const Words& words);
int RunConfigSet(Context& context, const Words& words);
int RunRead(Context& context, const Words& words);
int RunWriteDout(Context& context, const Words& words);
int RunClearStatus(Context& context, const Words& words);
int RunCalibrate(Context& context, const Words& words);
int RunFleetInfo(Context& context, const Words& words);
int RunFleetBackup(Context& context, const Words& words);
int RunFleetDiff(Context& context, const Words& words);
int RunFleetRestore(Context& context, const Words& words);
int RunFleetRead(Context& context, const Words& words);
int RunFleetDiscover(Context& context, const Words& words);
int RunFleetReport(Context& context, const Words& words);
int RunServe(Context& context, const Words& words);
int RunReport(Context& context, const Words& words);
int RunAudit(Context& context, const Words& words);
int RunDoctor(Context& context, const Words& words);
int RunVerify(Context& context, const Words& words);
int RunFleetVerifyHistory(Context& context, const Words& words);

// Shared by the commands.
// Opens `link` at the module's speed with the reply timeout of the options.
void OpenLink(Context& context, ModuleLink& link);
// The settings of the backup file at `path`, every value checked; throws UsageError naming
// `command`, the file and the fault.
rqlink::ConfigImage ReadBackupFile(const std::string& command, const std::string& path);
// Reads the bytes at `addresses` into `image`; throws Failure naming the item that failed.
// With `stopOnInterrupt` an interrupt (CatchInterrupt) ends the read after the request under
// way with an Interruption saying how far it got.
void ReadConfigImage(ModuleLink& link, const std::vector<uint8_t>& addresses,
                     rqlink::ConfigImage& image, ProgressBar& progress,
                     bool stopOnInterrupt = false);
// A module a scan found.
struct FoundModule {
    uint8_t Address = 0;
    uint32_t Rate = 0;
    Identity Id;
};
struct ScanRun {
    std::vector<FoundModule> Found;
    std::vector<uint32_t> Rates;
    // The waits in the order the probes waited them: each with the index of its speed in
    // Rates and the number of probes that waited it.
    std::vector<std::chrono::microseconds> Waits;
    std::vector<std::size_t> WaitRates;
    std::vector<std::size_t> WaitProbes;
    // Through a LAN converter, the network's margin from the round trips of the modules that
    // answered (ProbeWaitRule), once there are any.
    std::optional<std::chrono::microseconds> MeasuredMargin;
    std::size_t RoundTrips = 0;
    AddressRange Range;
    std::size_t Done = 0;  // probes
    std::size_t Total = 0;
    double Seconds = 0;
    bool Complete() const { return Done == Total; }
};
// Scans the link of the options with the scan options of `args` (--addresses, --bauds,
// --net-margin), calling `found` for each module that answers; Ctrl+C ends it early. The
// summary goes to standard error.
ScanRun ScanLink(Context& context, const CommandArguments& args,
                 const std::function<void(const FoundModule&)>& found);
// How long the scan's probes wait on `data`'s link: the rule of the line's --timeout and
// --udp-timeout and of the command's --net-margin (a UsageError where they do not fit).
ProbeWaitRule ScanWaitRule(const Context& context, const CommandArguments& args, const TData& data);
// The fleet's progress on the terminal: a line for each link, redrawn in place.
class TerminalFleetProgress : public FleetProgress {
  public:
    void Begin(std::vector<std::string> lines) override {
        lines_ = std::make_unique<ProgressLines>(std::move(lines));
    }
    void Set(std::size_t line, const std::string& text) override {
        if (lines_) lines_->Set(line, text);
    }
    void Tick() override {
        if (lines_) lines_->Tick();
    }
    void End() override {
        if (lines_) lines_->Clear();
    }

  private:
    std::unique_ptr<ProgressLines> lines_;
};

// The modules `command` works on: those of --inventory that --only and --tag select (a usage
// error when the file is at fault or none is selected).
std::vector<InventoryModule> SelectedModules(const std::string& command,
                                             const CommandArguments& args);
// --jobs N: how many links are served at the same time (0: not given, the default).
unsigned FleetJobs(const CommandArguments& args);
// A module's file in `dir`: its name and `extension` (".txt" for its backup).
std::string ModuleFile(const std::string& dir, const std::string& name, const char* extension);

// --lock-wait SECONDS of a writing command (0 when not given).
std::chrono::milliseconds LockWait(const CommandArguments& args);

}  // namespace ctl
