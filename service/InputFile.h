#pragma once
// A file named on rq270ctl's command line for reading (a backup): taken as the settings file
// is, only a regular file (or a symbolic link to one) of at most 1 MiB, read without blocking.
#include <string>

#include "platform/RegularFile.h"

namespace ctl {

// What a file of this kind is, said after its name ("is a FIFO (named pipe), not a regular
// file"): why it is not read, nor written.
std::string RefusalText(platform::FileRefusal refusal);

// The file's bytes; throws UsageError naming `command`, the file and why it is not read
// (missing, a folder, a FIFO, a device, too large, or the system's reason).
std::string ReadInputFile(const std::string& command, const std::string& path);

}  // namespace ctl
