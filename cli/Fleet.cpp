/*
 * Runs one task on a list of modules, one after another, and turns the outcomes into a table or a
 * JSON object and an exit code. RunOnModules gives one outcome for each module in the order of the
 * list, whether it was done, failed or not reached, so WriteSummary needs only the outcomes. A
 * Failure ends its own module and the run goes on.
 */
#include "cli/Fleet.h"

#include <chrono>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/Json.h"
#include "cli/MessageText.h"
#include "cli/ModuleLink.h"
#include "cli/Terminal.h"

namespace ctl {

const char* ResultText(ModuleOutcome::Kind result) {
    switch (result) {
        case ModuleOutcome::Done:
            return "done";
        case ModuleOutcome::Differs:
            return "differs";
        case ModuleOutcome::Failed:
            return "failed";
        case ModuleOutcome::Partly:
            return "partly done";
        // Breaks to the return after the switch, which also covers a value outside the
        // enumeration.
        case ModuleOutcome::NotStarted:
            break;
    }
    return "not started";
}

std::vector<ModuleOutcome> RunOnModules(const std::vector<InventoryModule>& modules,
                                        const ModuleTask& task) {
    std::vector<ModuleOutcome> outcomes;
    for (const InventoryModule& module : modules) {
        ModuleOutcome outcome;
        outcome.Name = module.Name;
        outcome.Link = LinkKey(module);
        // Checked before each module, so an interrupt leaves the rest with the default result
        // NotStarted and zero seconds. The loop goes on so that they still appear in the summary.
        if (Interrupted()) {
            outcomes.push_back(std::move(outcome));
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        TData data = module.Link;
        try {
            // The link lives inside the try block, so it is destroyed before the time is taken and
            // before the next module's turn, also when the task throws.
            ModuleLink link(data);
            link.Open(data.BaudRate, ReplyTimeoutMs(data, module.TimeoutMs.value_or(0)));
            // Set before the task runs, so that the task can replace it with Differs or Partly.
            outcome.Result = ModuleOutcome::Done;
            task(module, link, outcome);
        } catch (const Failure& e) {
            outcome.Result = ModuleOutcome::Failed;
            outcome.Detail = e.what();
        }
        outcome.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

int WriteSummary(std::ostream& out, const std::vector<ModuleOutcome>& outcomes, bool json) {
    // Indexed by Kind, whose values run from Done = 0 to NotStarted = 4; a new Kind needs a larger
    // array.
    std::size_t counts[5] = {};
    for (const ModuleOutcome& o : outcomes) ++counts[o.Result];
    const bool interrupted = counts[ModuleOutcome::Partly] + counts[ModuleOutcome::NotStarted] > 0;
    const bool failed = counts[ModuleOutcome::Failed] + counts[ModuleOutcome::Differs] > 0;
    // An interrupt outranks a failure: one module failed and one not started gives 130, not 1. An
    // empty list gives 0.
    const int exitCode = interrupted ? kExitInterrupted : failed ? kExitFailure : kExitOk;
    if (json) {
        JsonWriter w;
        w.BeginObject().Key("modules").BeginArray();
        for (const ModuleOutcome& o : outcomes) {
            w.BeginObject()
                .String("name", o.Name)
                .String("link", o.Link)
                .String("result", ResultText(o.Result))
                .Fixed("seconds", o.Seconds, 2)
                .String("detail", Printable(o.Detail));
            if (o.Result == ModuleOutcome::Differs) {
                w.Key("items").BeginArray();
                for (const std::string& item : o.Items) w.String(item);
                w.EndArray();
            }
            w.EndObject();
        }
        w.EndArray().Int("exit", exitCode).EndObject();
        out << w.Text() << "\n";
        return exitCode;
    }
    // The widths start at the lengths of the headings MODULE and LINK and grow to the longest
    // entry.
    std::size_t nameWidth = 6;
    std::size_t linkWidth = 4;
    for (const ModuleOutcome& o : outcomes) {
        nameWidth = std::max(nameWidth, o.Name.size());
        linkWidth = std::max(linkWidth, o.Link.size());
    }
    out << std::left << std::setw(static_cast<int>(nameWidth)) << "MODULE"
        << "  " << std::setw(static_cast<int>(linkWidth)) << "LINK"
        << "  " << std::setw(11) << "RESULT"
        << "  " << std::right << std::setw(7) << "TIME"
        << "  DETAIL\n";
    for (const ModuleOutcome& o : outcomes) {
        std::ostringstream time;
        // The result column is 11 wide for "partly done" and "not started", the time column 7 for
        // a text such as "12.34 s".
        time << std::fixed << std::setprecision(2) << o.Seconds << " s";
        out << std::left << std::setw(static_cast<int>(nameWidth)) << o.Name << "  "
            << std::setw(static_cast<int>(linkWidth)) << o.Link << "  " << std::setw(11)
            << ResultText(o.Result) << "  " << std::right << std::setw(7)
            << (o.Result == ModuleOutcome::NotStarted ? "-" : time.str()) << "  "
            << Printable(o.Detail) << "\n";
    }
    out << outcomes.size() << (outcomes.size() == 1 ? " module: " : " modules: ")
        << counts[ModuleOutcome::Done] << " done";
    // Kinds with a count of zero are left out, as in "3 modules: 2 done, 1 failed"; the done count
    // is printed even when it is 0.
    if (counts[ModuleOutcome::Differs] != 0)
        out << ", " << counts[ModuleOutcome::Differs] << " differ";
    if (counts[ModuleOutcome::Failed] != 0)
        out << ", " << counts[ModuleOutcome::Failed] << " failed";
    if (counts[ModuleOutcome::Partly] != 0)
        out << ", " << counts[ModuleOutcome::Partly] << " partly done";
    if (counts[ModuleOutcome::NotStarted] != 0)
        out << ", " << counts[ModuleOutcome::NotStarted] << " not started (interrupted)";
    out << "\n";
    return exitCode;
}

}  // namespace ctl
