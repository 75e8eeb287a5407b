// rq270ctl: the RQ-270 module from the command line.
#include <clocale>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/Help.h"
#include "cli/SettingsSource.h"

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
    };
    return commands;
}

int Run(const std::vector<std::string>& args) {
    ctl::Context context{ctl::ParseCommandLine(args), TData{}, std::cout};
    std::vector<std::string>& words = context.Line.Words;
    std::string name = words.empty() ? std::string() : words.front();
    std::size_t used = words.empty() ? 0 : 1;
    if (name == "config" && words.size() > 1 && words[1].rfind('-', 0) != 0) {
        name += " " + words[1];
        used = 2;
    }
    if (context.Line.Help) {
        std::cout << ctl::HelpText(name);
        return ctl::kExitOk;
    }
    if (name.empty()) throw ctl::UsageError("no command given");
    const auto found = Commands().find(name);
    if (found == Commands().end()) {
        throw ctl::UsageError(name == "config" ? "config needs show, backup, restore, diff or set"
                                               : "unknown command \"" + name + "\"");
    }
    words.front() = name;
    ctl::LoadLinkSettings(context.Data);
    ctl::ApplyLinkOptions(context.Line.Link, context.Data);
    return found->second(context, ctl::Words(words.begin() + static_cast<long>(used), words.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // Values are shown with the decimal separator of the user's locale, as in the windows.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const ctl::UsageError& e) {
        std::cerr << "rq270ctl: " << e.what() << "\n"
                  << "Try rq270ctl --help, or rq270ctl COMMAND --help.\n";
        return ctl::kExitUsage;
    } catch (const ctl::Failure& e) {
        std::cerr << "rq270ctl: " << e.what() << "\n";
        return ctl::kExitFailure;
    }
}
