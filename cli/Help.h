#pragma once
// The texts of rq270ctl --help and COMMAND --help.
#include <string>

namespace ctl {

// The general text when `command` is empty or unknown.
std::string HelpText(const std::string& command);

}  // namespace ctl
