#pragma once
// The texts of rq270ctl --help and COMMAND --help.
#include <string>
#include <vector>

namespace ctl {

// The general text when `command` is empty or unknown.
std::string HelpText(const std::string& command);
// The commands that have a text of their own ("info", "config set"; not "config" alone).
std::vector<std::string> CommandsWithHelp();
// What a command's help says before its options: its usage and what it does. The manual page
// and the shell completion are written from these.
std::string CommandText(const std::string& command);
// The exit codes, as the end of every help says them.
std::string ExitCodesText();

}  // namespace ctl
