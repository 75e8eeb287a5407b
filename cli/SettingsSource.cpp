#include "cli/SettingsSource.h"

#include "link/Dekl.h"

namespace ctl {

void LoadLinkSettings(TData& data) {
    SetDefaults(&data);
    // A missing file, or one without an interface entry, leaves the defaults.
    ReadSettings(&data);
}

}  // namespace ctl
