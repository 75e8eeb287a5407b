// fleet report: a commissioning report of every module of an inventory, one file each.
#include <filesystem>
#include <system_error>

#include "cli/Commands.h"
#include "cli/ReportOptions.h"
#include "cli/Terminal.h"
#include "fleet/Fleet.h"
#include "report/Gather.h"
#include "report/PdfReport.h"
#include "service/Errors.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/OutputFile.h"

namespace ctl {

// Writes a commissioning report for each selected module into one folder, as PDF or HTML. What the
// modules share is settled first: options, the reference folder, the language and the output
// folder, so a mistake there ends the command before any module is asked. RunOnModules then calls
// the lambda per module, which gathers, renders and saves, and leaves its result in the
// ModuleOutcome or throws a Failure. WriteSummary turns the outcomes into the printed summary and
// the exit code.
int RunFleetReport(Context& context, const Words& words) {
    const CommandArguments args("fleet report", words);
    args.ExpectOperands(1, 1, Marked("the DIR to write the reports to"));
    const std::string dir = args.Operands().front();
    const std::vector<InventoryModule> modules = SelectedModules("fleet report", args);
    const report::ReportRequest request = ReportRequestOf("fleet report", args);
    const ReportForm form = args.Has("--html") ? ReportForm::Html : ReportForm::Pdf;
    // Each module against its own backup of a fleet backup's folder.
    std::optional<std::string> references = args.Value("--reference");
    std::error_code ignored;
    // With an error code passed in, is_directory does not throw; a path that is missing or cannot
    // be examined gives false and so the usage error.
    if (references && !std::filesystem::is_directory(*references, ignored))
        throw UsageError(
            Format(Tr("fleet report: --reference %s is no folder (the DIR of a fleet backup)"),
                   {Printable(*references)}));
    const report::Language language = ChooseReportLanguage("fleet report", args);
    std::error_code error;
    // A folder that already exists is no error, and missing parent folders are created too.
    std::filesystem::create_directories(dir, error);
    if (error) throw Failure(Format(Tr("cannot create the folder %s: %s"), {dir, error.message()}));
    CatchInterrupt();
    TerminalFleetProgress progress;
    const auto outcomes = RunOnModules(
        modules,
        [&](const InventoryModule& m, ModuleLink& link, ModuleOutcome& o) {
            // A copy, because the reference differs from module to module while `request` is
            // shared by all the calls.
            report::ReportRequest own = request;
            if (references) {
                const std::string path = ModuleFile(*references, m.Name, ".txt");
                try {
                    own.Reference = ReadBackupFile("fleet report", path);
                } catch (const UsageError& e) {
                    throw Failure(e.what());  // one module's missing file fails that module only
                }
                own.ReferenceName = path;
            }
            const report::ReportRecord record = report::Gather(
                link, own, [](const std::string&, double, double) { return !Interrupted(); });
            // Only read so far: an interrupt leaves no report of this module.
            if (record.Stopped || Interrupted()) {
                // Set and returned rather than thrown, so the module is listed as interrupted and
                // not as failed.
                o.Result = ModuleOutcome::Interrupted;
                o.Detail = Tr("interrupted while gathering; no report was written");
                return;
            }
            const RenderedReport rendered = RenderReport(record, language, form);
            report::ReleaseFonts();
            const char* extension = form == ReportForm::Html ? ".html" : ".pdf";
            const std::string path = ModuleFile(dir, m.Name, extension);
            // Gives the reason as text, empty when the file is saved; it becomes a Failure so that
            // this module's outcome shows it.
            const std::string refused = SaveFolderFile(dir, m.Name + extension, rendered.Text);
            if (!refused.empty()) throw Failure(refused);
            o.Detail = Format(TrN("wrote %s (%s findings)", "wrote %s (%s findings)",
                                  static_cast<unsigned long>(rendered.Findings)),
                              {path, std::to_string(rendered.Findings)});
            // The file stays in the folder, but the module counts as failed so that the summary
            // does not pass over the gaps.
            if (!rendered.Complete) {
                o.Result = ModuleOutcome::Failed;
                o.Detail += Tr("; some values could not be read, the report marks them");
            }
        },
        FleetJobs(args), progress);
    return WriteSummary(context.Out, outcomes, context.Line.Json);
}

}  // namespace ctl
