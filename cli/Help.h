#pragma once
// The texts of rq270ctl --help and COMMAND --help.
#include <string>
#include <vector>

namespace ctl {

// The general text when `command` is empty or unknown.
std::string HelpText(const std::string& command);
// The commands that have a text of their own ("info", "config set"; not "config" alone).
std::vector<std::string> CommandsWithHelp();

}  // namespace ctl
