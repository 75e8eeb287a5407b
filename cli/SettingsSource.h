#pragma once
// Where rq270ctl takes its link settings from: the program's own settings file, found by the
// same rule as the program (beside it, or the user's own file of an installed program).
struct TData;

namespace ctl {

// Defaults, then the settings file's link settings into `data`.
void LoadLinkSettings(TData& data);

}  // namespace ctl
