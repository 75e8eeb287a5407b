#pragma once
// The commands of rq270ctl. Each returns its exit code, or throws UsageError or Failure.
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Terminal.h"
#include "link/ConfigMemory.h"
#include "link/Dekl.h"

namespace ctl {

class ModuleLink;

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
int RunServe(Context& context, const Words& words);

// Shared by the commands.
// Opens `link` at the module's speed with the reply timeout of the options.
void OpenLink(Context& context, ModuleLink& link);
// "ain.0.range/ain.0.unit (configuration address 0)": what lives at a configuration address.
std::string ItemName(uint8_t address);
// Reads the bytes at `addresses` into `image`; throws Failure naming the item that failed.
void ReadConfigImage(ModuleLink& link, const std::vector<uint8_t>& addresses,
                     rqlink::ConfigImage& image, ProgressBar& progress);
// The local time now in ISO 8601, with milliseconds and the offset from UTC.
std::string IsoTimeNow();

}  // namespace ctl
