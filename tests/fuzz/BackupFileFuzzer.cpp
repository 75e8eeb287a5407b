// Arbitrary texts as rq270ctl's backup file (a file people edit by hand): never a crash, and
// whatever is accepted is saved again as a file that reads back as the same settings.
#include <cstdint>
#include <string>

#include "service/BackupFile.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    rqlink::ConfigImage image{};
    std::string error;
    if (!ctl::ParseBackup(text, image, error)) {
        Check(!error.empty());
        return 0;
    }
    ctl::BackupHeader header;
    header.Identity = "RQ-270   v.1.03";
    header.Date = "2026-01-01T00:00:00.000+00:00";
    rqlink::ConfigImage again{};
    Check(ctl::ParseBackup(ctl::BackupText(header, image), again, error));
    for (const rqlink::ConfigSetting& setting : rqlink::ConfigSettings())
        Check(rqlink::SettingEqual(setting, image, again));
    return 0;
}
