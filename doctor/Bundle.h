#pragma once
// The support bundle: the doctor's report, the versions, the settings file and port map used,
// the link's statistics, a trace of the doctor's own requests, a backup of the module's
// configuration when it answers and the last lines of the log of writes, in one .tar.gz.
// Nothing under a .ssh or .gnupg folder and no file holding a private key goes in.
#include <string>
#include <vector>

#include "doctor/Doctor.h"

namespace doctor {

struct BundleWork {
    std::string Program = "rq270ctl";  // the program making it, with its version
    // Further lines of the versions file (the studio's Qt).
    std::vector<std::string> Versions;
    std::string WritesLog;  // the log of writes (platform::WritesLogPath())
    ModuleWork Module;
};

struct Bundle {
    std::string Bytes;                 // the .tar.gz; empty when it could not be made
    std::vector<std::string> Names;    // the files in it
    std::vector<std::string> LeftOut;  // files kept out, with why
};

// Runs the doctor on `system` with its requests traced, and packs what it found.
Bundle MakeBundle(const System& system, const Setup& setup, Report& report, const BundleWork& work);

// The versions of the program, the interface libraries beside it, Qt where known and the
// system, one a line.
std::string VersionsText(const System& system, const BundleWork& work);

}  // namespace doctor
