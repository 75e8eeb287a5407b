// doctor: why the module does not connect, and the support bundle.
#include <iostream>

#include "cli/Commands.h"
#include "cli/Terminal.h"
#include "doctor/Bundle.h"
#include "doctor/Doctor.h"
#include "platform/WriteLog.h"
#include "service/Errors.h"
#include "service/Interrupt.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"

namespace ctl {

namespace {

// The link options the line gave, which the settings file's values give way to.
std::vector<std::string> FromLine(const CommandLine& line) {
    std::vector<std::string> names = line.LinkOptionNames;
    const LinkOptions& link = line.Link;
    if (link.UdpTimeout) names.push_back("--udp-timeout");
    if (link.Address) names.push_back("--address");
    if (link.Baud) names.push_back("--baud");
    if (link.TimeoutMs) names.push_back("--timeout");
    return names;
}

}  // namespace

int RunDoctor(Context& context, const Words& words) {
    const CommandArguments args("doctor", words);
    args.ExpectOperands(0, 0, "");
    const std::optional<std::string> bundlePath = args.Value("--bundle");
    const bool force = args.Has("--force");
    if (bundlePath) {
        // The bundle's trace holds the doctor's own requests, in a file of its own.
        if (!context.Line.Trace.empty())
            throw UsageError(Tr("doctor: --bundle keeps its own trace; leave --trace out"));
        CheckOutputFile("doctor", *bundlePath, force);
    }
    doctor::Setup setup = doctor::SetupFor(context.Data);
    setup.FromLine = FromLine(context.Line);
    setup.TimeoutMs = context.Line.Link.TimeoutMs;
    setup.Quick = args.Has("--quick");

    // Ctrl+C ends the scan or the round trip after the probe under way, and no bundle is
    // written; the lines so far stand.
    CatchInterrupt();
    const std::unique_ptr<doctor::System> system = doctor::RealSystem();
    doctor::Report report;
    std::ostream& out = context.Out;
    if (!context.Line.Json)
        report.HearEach([&](const doctor::Finding& f) { out << FindingLine(f) << std::endl; });
    ProgressBar bar(!context.Line.Json);
    doctor::ModuleWork work;
    work.Progress = [&](std::size_t done, std::size_t total) {
        bar.Show(done, total, Tr("a short scan"));
    };
    // The bar goes before the scan's finding is printed.
    const auto cleared = [&] { bar.Clear(); };
    if (!bundlePath) {
        doctor::RunDoctor(*system, setup, report, work);
        cleared();
        if (Interrupted())
            throw Interruption(Tr("interrupted; the lines above are the checks made"));
        if (context.Line.Json) out << doctor::ReportJson(report) << "\n";
        return report.ExitCode();
    }
    doctor::BundleWork bundleWork;
    bundleWork.WritesLog = platform::WritesLogPath();
    bundleWork.Module = work;
    const doctor::Bundle bundle = doctor::MakeBundle(*system, setup, report, bundleWork);
    cleared();
    if (Interrupted()) throw Interruption(Tr("interrupted; no bundle was written"));
    if (bundle.Bytes.empty()) throw Failure(Tr("the bundle could not be compressed"));
    ProtectWrites();
    SaveOutputFile(*bundlePath, bundle.Bytes, force);
    if (context.Line.Json) {
        JsonWriter files;
        files.BeginObject().String("file", *bundlePath).Key("files").BeginArray();
        for (const std::string& name : bundle.Names) files.String(name);
        files.EndArray().EndObject();
        out << doctor::ReportJson(report, "bundle", files.Text()) << "\n";
    } else {
        std::string names;
        for (const std::string& name : bundle.Names) names += (names.empty() ? "" : ", ") + name;
        out << Format(Tr("bundle %s: %s"), {*bundlePath, names}) << "\n";
        for (const std::string& left : bundle.LeftOut)
            out << Format(Tr("kept out of the bundle: %s"), {left}) << "\n";
    }
    return report.ExitCode();
}

}  // namespace ctl
