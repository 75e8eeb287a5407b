#pragma once
// Where rq270ctl takes its link settings from: the program's own settings file.
#include <string>

struct TData;

namespace ctl {

// The path of the settings file the program reads and writes.
std::string SettingsFile();
// Defaults, then the settings file's link settings into `data`.
void LoadLinkSettings(TData& data);

}  // namespace ctl
