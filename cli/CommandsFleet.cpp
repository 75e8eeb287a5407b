// fleet info, backup, diff and restore: one task on the modules of an inventory file.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "cli/Commands.h"
#include "cli/ReadSource.h"
#include "cli/Terminal.h"
#include "drivers/PortMap.h"
#include "fleet/Fleet.h"
#include "fleet/FleetIndex.h"
#include "fleet/InventoryFile.h"
#include "link/Txxx417.h"
#include "platform/LocalTime.h"
#include "service/BackupFile.h"
#include "service/CsvFile.h"
#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"
#include "service/OutputFile.h"
#include "service/WriteStory.h"

namespace ctl {

namespace {

constexpr uint32_t kMaxJobs = 256;

std::string BackupPath(const std::string& dir, const std::string& name) {
    return ModuleFile(dir, name, ".txt");
}

rqlink::ConfigImage ReadImage(ModuleLink& link) {
    rqlink::ConfigImage image{};
    ProgressBar quiet(false);
    // An interrupt stops the read after the request under way.
    ReadConfigImage(link, rqlink::AllSettingAddresses(), image, quiet, true);
    return image;
}

// A write stops after the byte being written and verified when an interrupt comes.
class StopOnInterrupt : public rqlink::TransferObserver {
  public:
    bool Pause() override { return !Interrupted(); }
};

// Writes and verifies `addresses` of `image`, then reads them all once more; the outcome says
// how far it got (rqlink::WriteAccount).
void WriteImage(ModuleLink& link, const rqlink::ConfigImage& image,
                const std::vector<uint8_t>& addresses, ModuleOutcome& outcome) {
    const std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    StopOnInterrupt observer;
    const rqlink::TransferEnd end =
        rqlink::WriteConfigBytesAndCheck(link.Target(), bytes, observer);
    if (end.Outcome == rqlink::TransferEnd::Done) {
        outcome.Detail =
            Format(Tr("%s bytes written and verified"), {std::to_string(bytes.size())});
        return;
    }
    const rqlink::WriteAccount account =
        rqlink::AccountOfWrite(image, bytes, end, rqlink::ReaderOf(link.Target()));
    const std::string story = WriteStory(account, link.ResultText(end.Result));
    if (end.Outcome != rqlink::TransferEnd::Stopped) throw Failure(story);
    outcome.Result = ModuleOutcome::Partly;
    outcome.Detail = story;
}

// The backup to restore into each module: DIR/NAME.txt, or the one FILE for all. Every file
// is read and checked before anything is written.
std::vector<rqlink::ConfigImage> RestoreImages(const std::string& source,
                                               const std::vector<InventoryModule>& modules) {
    std::error_code ignored;
    const bool folder = std::filesystem::is_directory(source, ignored);
    std::vector<rqlink::ConfigImage> images;
    for (const InventoryModule& m : modules) {
        const std::string path = folder ? BackupPath(source, m.Name) : source;
        rqlink::ConfigImage image{};
        std::string error;
        if (!ParseBackup(ReadInputFile("fleet restore", path), image, error))
            throw UsageError(
                Format(Tr("fleet restore: %s: %s; nothing was sent to any module"), {path, error}));
        images.push_back(image);
    }
    return images;
}

}  // namespace

std::vector<InventoryModule> SelectedModules(const std::string& command,
                                             const CommandArguments& args) {
    if (!args.Has("--inventory"))
        throw UsageError(Format(Tr("%s: --inventory FILE is needed"), {command}));
    const std::string path = *args.Value("--inventory");
    std::vector<InventoryModule> modules;
    std::string error;
    if (!ParseInventory(path, ReadInputFile(command, path), modules, error))
        throw UsageError(command + ": " + error);
    // Two names of one serial device in the port map make two entries one module as well.
    const drivers::PortMap map = PortMapInUse();
    if (!NoModuleTwice(
            path, modules, [&](const InventoryModule& m) { return DeviceKey(m, map); }, error))
        throw UsageError(command + ": " + error);
    const std::vector<InventoryModule> selected =
        SelectModules(modules, args.Value("--only").value_or(""), args.Value("--tag").value_or(""));
    if (selected.empty())
        throw UsageError(Format(Tr("%s: no module of %s is selected"), {command, path}));
    return selected;
}

unsigned FleetJobs(const CommandArguments& args) {
    return args.Has("--jobs") ? ParseNumber(*args.Value("--jobs"), 1, kMaxJobs, "--jobs") : 0;
}

std::string ModuleFile(const std::string& dir, const std::string& name, const char* extension) {
    return (std::filesystem::path(dir) / (name + extension)).string();
}

int RunFleetInfo(Context& context, const Words& words) {
    const CommandArguments args("fleet info", words);
    args.ExpectOperands(0, 0, "");
    const std::vector<InventoryModule> modules = SelectedModules("fleet info", args);
    CatchInterrupt();
    TerminalFleetProgress progress;
    const auto outcomes = RunOnModules(
        modules,
        [](const InventoryModule&, ModuleLink& link, ModuleOutcome& o) {
            o.Detail = link.IdentityOrFail().Text();
        },
        FleetJobs(args), progress);
    return WriteSummary(context.Out, outcomes, context.Line.Json);
}

int RunFleetBackup(Context& context, const Words& words) {
    const CommandArguments args("fleet backup", words);
    args.ExpectOperands(1, 1, Marked("the DIR to save to"));
    const std::string dir = args.Operands().front();
    const std::vector<InventoryModule> modules = SelectedModules("fleet backup", args);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw Failure(Format(Tr("cannot create the folder %s: %s"), {dir, error.message()}));
    // An interrupt waits for the file being saved, so none is left half written.
    ProtectWrites();
    TerminalFleetProgress progress;
    const auto outcomes = RunOnModules(
        modules,
        [&](const InventoryModule& m, ModuleLink& link, ModuleOutcome& o) {
            BackupHeader header;
            header.Identity = link.IdentityOrFail().Text();
            header.Date = platform::IsoTimeNow();
            header.Address = m.Link.ModuleAddress;
            header.BaudRate = m.Link.BaudRate;
            const std::string path = BackupPath(dir, m.Name);
            // Never through a link planted in the folder, never into a FIFO there.
            const std::string refused =
                SaveFolderFile(dir, m.Name + ".txt", BackupText(header, ReadImage(link)));
            if (!refused.empty()) throw Failure(refused);
            o.Detail = Format(Tr("%s into %s"), {header.Identity, path});
            o.Facts = {{"file", m.Name + ".txt"},
                       {"identity", header.Identity},
                       {"date", header.Date},
                       {"link", LinkKey(m)},
                       {"address", std::to_string(m.Link.ModuleAddress)}};
        },
        FleetJobs(args), progress);
    // The index is merged here, once every worker has reported; a module that was not done
    // keeps its entry of an earlier backup, which its file still matches. An index that cannot
    // be written fails on its own, after the table of the files that were saved.
    std::vector<IndexEntry> entries;
    for (const ModuleOutcome& o : outcomes)
        if (o.Result == ModuleOutcome::Done) entries.push_back({o.Name, o.Facts});
    std::vector<std::string> failures;
    std::string cause;
    if (!entries.empty() && !UpdateIndex(dir, entries, cause))
        failures.push_back(Format(Tr("the index was not updated (%s); each file the table lists "
                                     "as saved is whole"),
                                  {cause}));
    return WriteSummary(context.Out, outcomes, context.Line.Json, failures);
}

int RunFleetDiff(Context& context, const Words& words) {
    const CommandArguments args("fleet diff", words);
    args.ExpectOperands(1, 1, Marked("the DIR of the backups"));
    const std::string dir = args.Operands().front();
    const std::vector<InventoryModule> modules = SelectedModules("fleet diff", args);
    CatchInterrupt();
    TerminalFleetProgress progress;
    const auto outcomes = RunOnModules(
        modules,
        [&](const InventoryModule& m, ModuleLink& link, ModuleOutcome& o) {
            const std::string path = BackupPath(dir, m.Name);
            rqlink::ConfigImage file{};
            std::string error;
            try {
                if (!ParseBackup(ReadInputFile("fleet diff", path), file, error))
                    throw Failure(path + ": " + error);
            } catch (const UsageError& e) {
                throw Failure(e.what());  // one module's missing file fails that module only
            }
            const rqlink::ConfigImage module = ReadImage(link);
            for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
                if (rqlink::SettingEqual(s, module, file)) continue;
                o.Items.push_back(s.Key);
                o.Detail +=
                    (o.Detail.empty() ? "" : ", ") +
                    Format(Tr("%s: module %s, file %s"),
                           {s.Key, rqlink::SettingText(s, module), rqlink::SettingText(s, file)});
            }
            if (!o.Items.empty()) o.Result = ModuleOutcome::Differs;
            if (o.Items.empty()) o.Detail = Tr("as the file");
        },
        FleetJobs(args), progress);
    return WriteSummary(context.Out, outcomes, context.Line.Json);
}

int RunFleetRestore(Context& context, const Words& words) {
    const CommandArguments args("fleet restore", words);
    args.ExpectOperands(1, 1, Marked("the DIR of the backups, or one FILE for all"));
    const std::vector<InventoryModule> modules = SelectedModules("fleet restore", args);
    const std::vector<rqlink::ConfigImage> images = RestoreImages(args.Operands().front(), modules);
    // Each module keeps its own bus address unless asked: one file written into many modules
    // would otherwise put them all on one address.
    std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    if (!args.Has("--write-address"))
        addresses.erase(std::remove(addresses.begin(), addresses.end(), kModuleAddressAddress),
                        addresses.end());
    const std::chrono::milliseconds wait = LockWait(args);
    ProtectWrites();
    std::map<std::string, const rqlink::ConfigImage*> imageOf;
    for (std::size_t k = 0; k < modules.size(); ++k) imageOf[modules[k].Name] = &images[k];
    TerminalFleetProgress progress;
    const auto outcomes = RunOnModules(
        modules,
        [&](const InventoryModule& m, ModuleLink& link, ModuleOutcome& o) {
            const rqlink::ConfigImage& image = *imageOf.at(m.Name);
            ModuleWrite write(m.Link, "rq270ctl", "fleet restore", m.Name);
            try {
                write.Lock(wait);
            } catch (const Interruption& e) {
                o.Result = ModuleOutcome::NotStarted;
                o.Detail = e.what();
                return;
            }
            // What the module holds before, for the log of writes.
            rqlink::ConfigImage before{};
            ProgressBar quiet(false);
            ReadConfigImage(link, addresses, before, quiet);
            if (Interrupted()) {
                o.Result = ModuleOutcome::NotStarted;
                o.Detail = Tr("interrupted before anything was written");
                return;
            }
            // A write cut short by an interrupt is recorded so; the module is partly done.
            try {
                write.Run(ConfigItems(before, image, addresses), [&] {
                    WriteImage(link, image, addresses, o);
                    if (o.Result == ModuleOutcome::Partly) throw Interruption(o.Detail);
                });
            } catch (const Interruption&) {
                if (o.Result != ModuleOutcome::Partly) throw;
            }
        },
        FleetJobs(args), progress);
    return WriteSummary(context.Out, outcomes, context.Line.Json);
}

int RunFleetRead(Context& context, const Words& words) {
    const CommandArguments args("fleet read", words);
    args.ExpectOperands(1, 1, Marked("what to read: ain, din or status"));
    const std::string what = args.Operands().front();
    CheckReadWhat("fleet read", what);
    const std::vector<InventoryModule> modules = SelectedModules("fleet read", args);
    // The file is taken before anything is sent, so an existing one stops the run at once.
    CsvFile csvFile;
    const std::optional<std::string> csv = args.Value("--csv");
    const bool csvToOut = csv && *csv == "-";
    if (csv && !csvToOut) csvFile.Open("fleet read", *csv, args.Has("--force"));
    CatchInterrupt();
    TerminalFleetProgress progress;
    const auto outcomes = RunOnModules(
        modules,
        [&](const InventoryModule& m, ModuleLink& link, ModuleOutcome& o) {
            const std::unique_ptr<Source> source = MakeReadSource(what, link);
            source->Prepare();
            if (Interrupted()) throw Interruption(Tr("interrupted before the reading was taken"));
            const std::string time = platform::IsoTimeNow();
            const Reading reading = source->Read();
            if (!reading.Ok) throw Failure(Format(Tr("read %s: %s"), {what, reading.Error}));
            o.Detail = source->Text(reading, false);
            o.Detail.erase(0, o.Detail.find_first_not_of(' '));
            JsonWriter json;
            json.BeginObject().String("time", time);
            source->Json(reading, json);
            o.Json = json.EndObject().Text();
            // A module's name holds no comma or quote (it is a file name too).
            o.Facts = {{"csv", m.Name + "," + time + source->CsvRowUnitsApart(reading)}};
        },
        FleetJobs(args), progress);
    if (csv) {
        // The header does not depend on the module: a source on a link never opened gives it.
        TData none = context.Data;
        ModuleLink unopened(none);
        std::vector<std::string> rows = {"module," +
                                         MakeReadSource(what, unopened)->CsvHeaderUnitsApart()};
        for (const ModuleOutcome& o : outcomes)
            for (const auto& [key, value] : o.Facts)
                if (key == "csv") rows.push_back(value);
        for (const std::string& row : rows) {
            if (csvToOut)
                context.Out << row << "\n";
            else
                csvFile.Row(row);
        }
        if (csvToOut) return WriteSummary(std::cerr, outcomes, context.Line.Json);
    }
    return WriteSummary(context.Out, outcomes, context.Line.Json);
}

namespace {

// The links discover scans: each one the line names, or else the one of the settings file.
// A link named twice is scanned once.
std::vector<TData> LinksToScan(const Context& context) {
    std::vector<TData> links;
    for (const LinkOptions& named : context.Line.Links) {
        TData data = context.Data;
        ApplyLinkParts(named, data);
        const bool again = std::any_of(links.begin(), links.end(), [&](const TData& l) {
            return LinkDescription(l) == LinkDescription(data);
        });
        if (!again) links.push_back(data);
    }
    if (links.empty()) links.push_back(context.Data);
    return links;
}

}  // namespace

int RunFleetDiscover(Context& context, const Words& words) {
    const CommandArguments args("fleet discover", words);
    args.ExpectOperands(0, 0, "");
    if (!args.Has("--inventory"))
        throw UsageError(Format(Tr("%s: --inventory FILE is needed"), {"fleet discover"}));
    const std::string path = *args.Value("--inventory");
    // The modules listed already stay as they are; the new ones are added after them.
    std::string existing;
    std::vector<InventoryModule> listed;
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        existing = ReadInputFile("fleet discover", path);
        std::string error;
        if (!ParseInventory(path, existing, listed, error))
            throw UsageError("fleet discover: " + error);
    }
    const std::vector<TData> links = LinksToScan(context);
    const drivers::PortMap map = PortMapInUse();
    // Every link's options are checked before the first probe goes out.
    for (const TData& link : links) ScanWaitRule(context, args, link);

    std::vector<InventoryModule> added;
    std::vector<std::pair<std::string, std::string>> failedLinks;  // the link, what failed
    std::string text = existing;
    std::size_t found = 0;
    bool complete = true;
    for (const TData& given : links) {
        const std::string described = LinkDescription(given);
        if (links.size() > 1) std::cerr << described << ":\n";
        context.Data = given;  // the scan opens a LAN link with the probes' own wait
        ScanRun run;
        try {
            run = ScanLink(context, args, [](const FoundModule&) {});
        } catch (const Failure& e) {
            // One link that cannot be opened leaves the others to be scanned.
            if (links.size() == 1) throw;
            std::cerr << "fleet discover: " << described << ": " << e.what() << "\n";
            failedLinks.emplace_back(described, e.what());
            continue;
        }
        found += run.Found.size();
        std::vector<InventoryModule> addedHere;
        for (const FoundModule& f : run.Found) {
            InventoryModule m;
            m.Link = given;
            m.Link.ModuleAddress = f.Address;
            m.Link.BaudRate = f.Rate;
            // Only a wait given on the line goes into the file; the settings file's is the
            // windows'.
            m.Link.UdpTimeout = context.Line.Link.UdpTimeout.value_or(0);
            m.TimeoutMs = context.Line.Link.TimeoutMs;
            // A module the file lists under another name of the same serial device is known
            // too: adding it would make two entries of one module.
            const bool known =
                std::any_of(listed.begin(), listed.end(), [&](const InventoryModule& l) {
                    return DeviceKey(l, map) == DeviceKey(m, map) &&
                           l.Link.ModuleAddress == f.Address;
                });
            if (known) continue;
            m.Name = FreeName(listed, FoundName(m.Link, f.Address));
            listed.push_back(m);
            addedHere.push_back(m);
        }
        if (!addedHere.empty()) {
            if (!text.empty()) text += text.back() == '\n' ? "\n" : "\n\n";
            text += InventoryText(addedHere, "found by rq270ctl fleet discover on " + described +
                                                 ", " + platform::IsoTimeNow());
            added.insert(added.end(), addedHere.begin(), addedHere.end());
        }
        if (!run.Complete()) {
            complete = false;
            break;
        }
    }
    if (!added.empty()) {
        ProtectWrites();
        // Amended, so replaced without --force; through the user's own links only.
        SaveOutputFile(path, text, true);
    }
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject().String("inventory", path).Key("added").BeginArray();
        for (const InventoryModule& m : added)
            json.BeginObject()
                .String("name", m.Name)
                .String("link", LinkDescription(m.Link))
                .Int("address", m.Link.ModuleAddress)
                .Int("baud", m.Link.BaudRate)
                .EndObject();
        json.EndArray().Int("found", static_cast<int64_t>(found));
        if (!failedLinks.empty()) {
            json.Key("failed_links").BeginArray();
            for (const auto& [link, error] : failedLinks)
                json.BeginObject().String("link", link).String("error", error).EndObject();
            json.EndArray();
        }
        context.Out << json.EndObject().Text() << "\n";
    } else {
        for (const InventoryModule& m : added)
            context.Out << Format(Tr("added [%s] address %s, %s Bd"),
                                  {m.Name, std::to_string(m.Link.ModuleAddress),
                                   std::to_string(m.Link.BaudRate)})
                        << "\n";
        context.Out << Format(Tr("%s found, %s added to %s"),
                              {std::to_string(found), std::to_string(added.size()), path})
                    << "\n";
    }
    if (!complete) return kExitInterrupted;
    return found == 0 || !failedLinks.empty() ? kExitFailure : kExitOk;
}

}  // namespace ctl
