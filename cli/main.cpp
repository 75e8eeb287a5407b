// rq270ctl: the RQ-270 module from the command line.
#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/Options.h"
#include "cli/SettingsSource.h"
#include "platform/MessageCatalogue.h"
#include "platform/Version.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

using platform::Tr;

namespace {

using Runner = int (*)(ctl::Context&, const ctl::Words&);

const std::map<std::string, Runner>& Commands() {
    static const std::map<std::string, Runner> commands = {
        {"info", ctl::RunInfo},
        {"scan", ctl::RunScan},
        {"config show", ctl::RunConfigShow},
        {"config backup", ctl::RunConfigBackup},
        {"config restore", ctl::RunConfigRestore},
        {"config diff", ctl::RunConfigDiff},
        {"config set", ctl::RunConfigSet},
        {"read", ctl::RunRead},
        {"write", ctl::RunWriteDout},
        {"clear-status", ctl::RunClearStatus},
        {"calibrate", ctl::RunCalibrate},
        {"fleet info", ctl::RunFleetInfo},
        {"fleet backup", ctl::RunFleetBackup},
        {"fleet diff", ctl::RunFleetDiff},
        {"fleet restore", ctl::RunFleetRestore},
        {"fleet read", ctl::RunFleetRead},
        {"fleet discover", ctl::RunFleetDiscover},
        {"fleet report", ctl::RunFleetReport},
        {"serve", ctl::RunServe},
        {"report", ctl::RunReport},
        {"audit", ctl::RunAudit},
        {"doctor", ctl::RunDoctor},
        {"verify", ctl::RunVerify},
        {"fleet verify-history", ctl::RunFleetVerifyHistory},
    };
    return commands;
}

std::string UnknownCommand(const std::string& name) {
    if (name.rfind('-', 0) == 0) return ctl::UnknownOption(name, ctl::kAnyCommand);
    if (name == "config") return Tr("config needs show, backup, restore, diff or set");
    if (name == "fleet")
        return Tr("fleet needs info, backup, diff, restore, read, report or discover");
    // A slip in the first of two words ("confg show") is found by the word alone.
    std::vector<std::string> names = {"config", "fleet"};
    for (const auto& command : Commands()) names.push_back(command.first);
    return ctl::Format(Tr("unknown command \"%s\""), {ctl::Printable(name)}) +
           ctl::DidYouMean(name, names);
}

int Run(const std::vector<std::string>& args) {
    ctl::Context context{ctl::ParseCommandLine(args), TData{}, std::cout};
    std::vector<std::string>& words = context.Line.Words;
    std::string name = words.empty() ? std::string() : words.front();
    std::size_t used = words.empty() ? 0 : 1;
    if ((name == "config" || name == "fleet") && words.size() > 1 && words[1].rfind('-', 0) != 0) {
        name += " " + words[1];
        used = 2;
    }
    if (context.Line.Version) {
        std::cout << "rq270ctl " << platform::kVersion << "\n";
        return ctl::kExitOk;
    }
    if (context.Line.Help) {
        std::cout << ctl::HelpText(name);
        return ctl::kExitOk;
    }
    if (name.empty()) throw ctl::UsageError(Tr("no command given"));
    const auto found = Commands().find(name);
    if (found == Commands().end()) throw ctl::UsageError(UnknownCommand(name));
    words.front() = name;
    // Only a discovery scans several links; any other command would take the last one named
    // and leave the others unsaid.
    const std::vector<std::string>& links = context.Line.LinkOptionNames;
    if (links.size() > 1 && name != "fleet discover")
        throw ctl::UsageError(ctl::Format(
            Tr("%s and %s name two links; %s takes one (only fleet discover scans several)"),
            {links[0], links[1], name}));
    // Both before the link opens: the library reads the trace's name when it opens a link.
    if (!context.Line.Trace.empty()) setenv("RQ270_TRACE", context.Line.Trace.c_str(), 1);
    ctl::ReportLinkStatsAtClose(context.Line.Stats, context.Line.Json);
    ctl::LoadLinkSettings(context.Data);
    ctl::ApplyLinkParts(context.Line.Link, context.Data);
    return found->second(context, ctl::Words(words.begin() + static_cast<long>(used), words.end()));
}

// An error on standard error: a line for people, or under --json one JSON object that a
// script reads as it reads the output.
int Report(bool json, const std::string& message, int exitCode) {
    const std::string text = ctl::Printable(message);
    if (json) {
        ctl::JsonWriter json;
        json.BeginObject().String("error", text).Int("exit", exitCode).EndObject();
        std::cerr << json.Text() << "\n";
    } else {
        std::cerr << "rq270ctl: " << text << "\n";
        if (exitCode == ctl::kExitUsage)
            std::cerr << Tr("Try rq270ctl --help, or rq270ctl COMMAND --help.\n");
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // Values are shown with the decimal separator of the user's locale, as in the windows, and
    // messages in the user's language where a catalogue has it.
    std::setlocale(LC_ALL, "");
    platform::UseMessageCatalogue("rq270ctl");
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Known before the arguments are parsed, so that a usage error is in the form asked for.
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    int code = ctl::kExitOk;
    try {
        code = Run(args);
    } catch (const ctl::UsageError& e) {
        code = Report(json, e.what(), ctl::kExitUsage);
    } catch (const ctl::Failure& e) {
        code = Report(json, e.what(), ctl::kExitFailure);
    } catch (const ctl::Interruption& e) {
        code = Report(json, e.what(), ctl::kExitInterrupted);
    }
    // A command that wrote to the module goes on when its output cannot be written (a closed
    // pipe); that is said here, after the writes.
    if (!std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        Report(json, Tr("standard output could not be written (a closed pipe or a full disk)"),
               ctl::kExitFailure);
        if (code == ctl::kExitOk) code = ctl::kExitFailure;
    }
    return code;
}
