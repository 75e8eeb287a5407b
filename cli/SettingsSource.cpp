#include "cli/SettingsSource.h"

#include "link/Dekl.h"

namespace ctl {

std::string SettingsFile() {
    return SettingsFilePath();
}

void LoadLinkSettings(TData& data) {
    SetDefaults(&data);
    const std::string path = SettingsFile();
    // A missing file, or one without an interface entry, leaves the defaults.
    ReadSettings(&data, path.substr(0, path.rfind('/') + 1));
}

}  // namespace ctl
